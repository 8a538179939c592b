// The read tracker on a hand-driven clock: reads completed, replaced, asked again after a
// lost fragment or a missed deadline, and the server's silence told from a busy caller.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/LReads_Unit.h"

namespace test_reads {

namespace {

struct TReadsFixture : ::testing::Test {
    int64_t Now = 1000;
    std::vector<std::string> Asked; // "Id;Payload" (+ " check" for a tagged read)
    // Set: an ask goes back through the tracker and leaves at once, as the window's does.
    bool Requeue = false;
    TReadTracker Reads{[this](const std::string& Id, const std::string& Payload, bool Tag) {
                           Asked.push_back(Id + ";" + Payload + (Tag ? " check" : ""));
                           if (Requeue) {
                               Reads.Asked(Id, Payload, true, Tag);
                               Reads.Sent(Id);
                           }
                       },
                       [this] { return Now; }, 3000};

    // Asks and sends a read at once, as the channel does on an idle queue.
    void AskAndSend(const std::string& Id, const std::string& Payload, bool ReplacesCommand = true, bool Tag = false)
    {
        Reads.Asked(Id, Payload, ReplacesCommand, Tag);
        Reads.Sent(Id);
    }
    // Runs the tracker's tick every 100 ms up to At.
    void RunTo(int64_t At)
    {
        while (Now < At) {
            Now = std::min(At, Now + 100);
            Reads.Tick();
        }
    }
};

TEST_F(TReadsFixture, ReplyCompletesTheReadItNames)
{
    AskAndSend("GRILLEFACTURES", "C0001");
    // The user moved on: the newer read replaces the older one, whose late reply completes nothing.
    AskAndSend("GRILLEFACTURES", "C0002");
    EXPECT_EQ(Reads.Count(), 1);
    Reads.Completed("GRILLEFACTURES", "C0001;FA00001;01/01/2026;10,00;due");
    EXPECT_TRUE(Reads.Waiting("GRILLEFACTURES"));
    Reads.Completed("GRILLEFACTURES", "C0002;FA00002;01/01/2026;10,00;due");
    EXPECT_FALSE(Reads.Waiting("GRILLEFACTURES"));

    // Reads whose replies do not name them: the oldest that left, an empty table included.
    AskAndSend("INFOCOMPTAFACTURE", "FA00001", false);
    AskAndSend("INFOCOMPTAFACTURE", "FA00002", false);
    AskAndSend("GRILLEPAIEMENTS", "FA00003");
    EXPECT_EQ(Reads.Count(), 3);
    Reads.Completed("INFOCOMPTAFACTURE", "C0001;;Pharmacie;01/01/2026;10,00;due");
    Reads.Completed("GRILLEPAIEMENTS", "");
    EXPECT_EQ(Reads.Count(), 1);
    Reads.Completed("INFOCOMPTAFACTURE", "x");
    EXPECT_EQ(Reads.Count(), 0);
    RunTo(20000);
    EXPECT_TRUE(Asked.empty());
    EXPECT_FALSE(Reads.Silent());
}

TEST_F(TReadsFixture, IncompleteReplyIsAskedAgainOnceWithGrowingPauses)
{
    AskAndSend("GRILLECLIENTS", "");
    Reads.Datagram(true);
    Reads.Incomplete("GRILLECLIENTS");
    // Reported twice (given up, then the deadline): still one ask.
    Reads.Incomplete("GRILLECLIENTS");
    RunTo(Now + 400);
    EXPECT_TRUE(Asked.empty());
    RunTo(Now + 100);
    EXPECT_EQ(Asked, std::vector<std::string>{"GRILLECLIENTS;"});

    // The caller queues it again (replacing its earlier ask); it leaves, and fails again:
    // the pauses grow 1, 2, 4 then stay at 4 s.
    Requeue = true;
    Reads.Asked("GRILLECLIENTS", "", true);
    Reads.Sent("GRILLECLIENTS");
    Reads.Incomplete("GRILLECLIENTS");
    RunTo(Now + 500);
    const int64_t Expected[] = {1000, 2000, 4000, 4000};
    for (const int64_t Pause : Expected) {
        SCOPED_TRACE(Pause);
        Asked.clear();
        EXPECT_EQ(Reads.Count(), 1);
        Reads.Incomplete("GRILLECLIENTS");
        const int64_t From = Now;
        RunTo(From + Pause - 100);
        EXPECT_TRUE(Asked.empty());
        RunTo(From + Pause);
        EXPECT_EQ(Asked.size(), 1u);
    }
    Reads.Completed("GRILLECLIENTS", "C0001;Pharmacie");
    EXPECT_EQ(Reads.Count(), 0);
    EXPECT_EQ(Reads.Reasked(), 6);
}

// A fragment lost while the server answers: the read's first ask again goes at once, later
// ones keep their pauses (a link that loses every time is not flooded).
TEST_F(TReadsFixture, LostFragmentWhileTheServerAnswersIsAskedAgainAtOnce)
{
    Requeue = true;
    AskAndSend("GRILLECLIENTS", "");
    AskAndSend("GRILLEFACTURES", "C0001");
    Reads.Datagram(true);
    Reads.Incomplete("GRILLECLIENTS", true);
    EXPECT_EQ(Asked, std::vector<std::string>{"GRILLECLIENTS;"});
    EXPECT_EQ(Reads.Attempts("GRILLECLIENTS", ""), 1);

    Asked.clear();
    Reads.Incomplete("GRILLECLIENTS", true);
    RunTo(Now + 900);
    EXPECT_TRUE(Asked.empty());
    RunTo(Now + 100);
    EXPECT_EQ(Asked, std::vector<std::string>{"GRILLECLIENTS;"});
    Reads.Completed("GRILLECLIENTS", "C0001;Pharmacie");
    EXPECT_EQ(Reads.Count(), 1);
    EXPECT_EQ(Reads.Reasked(), 2);
}

// The deadline runs from when the read left, not from when it was queued: a caller busy
// for seconds between the two has not waited for the server.
TEST_F(TReadsFixture, DeadlineRunsFromTheSendAndAnyDatagramIsASignOfLife)
{
    Reads.Asked("GETNOTECLIENT", "C0001", true);
    RunTo(Now + 5000);
    EXPECT_FALSE(Reads.Silent());
    EXPECT_TRUE(Asked.empty());

    Reads.Sent("GETNOTECLIENT");
    const int64_t SentAt = Now;
    RunTo(SentAt + 2900);
    EXPECT_FALSE(Reads.Silent());
    RunTo(SentAt + 3000);
    EXPECT_TRUE(Reads.Silent());
    // Then asked again after the first pause.
    RunTo(SentAt + 3500);
    EXPECT_EQ(Asked, std::vector<std::string>{"GETNOTECLIENT;C0001"});

    // Any datagram: not silent, though this read's reply is still missing.
    Reads.Datagram(false);
    EXPECT_FALSE(Reads.Silent());

    // A longer message on its way holds the deadline of the reads asked behind it.
    Asked.clear();
    Reads.Asked("GETNOTECLIENT", "C0001", true);
    Reads.Sent("GETNOTECLIENT");
    const int64_t Again = Now;
    for (int64_t At = Again + 1000; At <= Again + 5000; At += 1000) {
        RunTo(At);
        Reads.Datagram(true);
    }
    EXPECT_TRUE(Asked.empty());
    RunTo(Again + 5000 + 3000 + 1000);
    EXPECT_EQ(Asked.size(), 1u);
}

TEST_F(TReadsFixture, SilenceLastsAcrossReasksUntilADatagramComes)
{
    AskAndSend("GRILLECLIENTS", "");
    const int64_t From = Now;
    RunTo(From + 3000);
    EXPECT_TRUE(Reads.Silent());
    // A renewed socket asks every outstanding read again, tagged as first asked; they leave
    // again, and the server is still silent.
    AskAndSend("GRILLEPAIEMENTS", "FA00001", true, true);
    // Still queued: it leaves on the new socket as it is.
    Reads.Asked("UPDATEGRILLECLIENTS", "C0001", false);
    Asked.clear();
    Reads.Renewed();
    EXPECT_EQ(Asked, (std::vector<std::string>{"GRILLECLIENTS;", "GRILLEPAIEMENTS;FA00001 check"}));
    EXPECT_TRUE(Reads.Waiting("UPDATEGRILLECLIENTS"));
    Reads.Asked("GRILLECLIENTS", "", true);
    Reads.Sent("GRILLECLIENTS");
    EXPECT_TRUE(Reads.Silent());
    Reads.Datagram(false);
    EXPECT_FALSE(Reads.Silent());

    // A read withdrawn before it left is forgotten; one cleared too.
    Reads.Asked("PAVEPAIEMENTS", "FA00001", true);
    Reads.Withdrawn("PAVEPAIEMENTS", "FA00001");
    EXPECT_FALSE(Reads.Waiting("PAVEPAIEMENTS"));
    Reads.Clear();
    EXPECT_EQ(Reads.Count(), 0);
    EXPECT_FALSE(Reads.Silent());
}

} // namespace

} // namespace test_reads
