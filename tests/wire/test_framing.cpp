// Framing and reassembly without sockets: datagrams pumped in memory, with loss,
// duplicates and reordering.
#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wire/lFraming_Unit.h"

namespace test_framing {

namespace {

// A payload whose every position is recognisable, with ';' inside.
std::string MakePayload(size_t Length)
{
    std::string S;
    S.reserve(Length);
    for (size_t I = 0; I < Length; ++I)
        S += (I % 97 == 5) ? ';' : static_cast<char>('a' + I % 26);
    return S;
}

std::string Fragment(int Index, int Count, const std::string& Id, const std::string& Chunk)
{
    return "partiel;" + std::to_string(Index) + ";" + std::to_string(Count) + ";" + Id + ";" + Chunk;
}

// Feeds every datagram, expecting the last one and only it to complete the message.
TReassemblyResult FeedAll(TFragmentReassembler& R, const std::vector<std::string>& Datagrams)
{
    TReassemblyResult Last;
    for (size_t I = 0; I < Datagrams.size(); ++I) {
        Last = R.Feed(Datagrams[I]);
        if (I + 1 < Datagrams.size()) {
            EXPECT_EQ(Last.Status, TReassemblyStatus::Incomplete) << "datagram " << I;
        }
    }
    return Last;
}

TEST(Framing, ExactDatagramsAroundTheFragmentSize)
{
    struct TCase {
        size_t Length;
        std::vector<size_t> ChunkLengths; // empty: one plain datagram
    };
    const TCase Cases[] = {
        {0, {}}, {20000, {}}, {20001, {20000, 1}}, {40000, {20000, 20000, 0}}, {40001, {20000, 20000, 1}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Length);
        const std::string Payload = MakePayload(C.Length);
        const std::vector<std::string> Got = FrameMessage("RELEVECLIENT", Payload);
        std::vector<std::string> Want;
        if (C.ChunkLengths.empty()) {
            Want.push_back("RELEVECLIENT;" + Payload);
        } else {
            const int Count = static_cast<int>(C.ChunkLengths.size());
            size_t From = 0;
            for (int I = 0; I < Count; ++I) {
                Want.push_back(Fragment(I + 1, Count, "RELEVECLIENT",
                                        Payload.substr(From, C.ChunkLengths[static_cast<size_t>(I)])));
                From += C.ChunkLengths[static_cast<size_t>(I)];
            }
        }
        EXPECT_EQ(Got, Want);

        TFragmentReassembler R;
        const TReassemblyResult Done = FeedAll(R, Got);
        ASSERT_EQ(Done.Status, TReassemblyStatus::Complete);
        EXPECT_EQ(Done.Id, "RELEVECLIENT");
        EXPECT_EQ(Done.Payload, Payload);
        EXPECT_FALSE(R.Collecting());
    }
}

TEST(Framing, PlainDatagrams)
{
    struct TCase {
        std::string Datagram;
        TReassemblyStatus Status;
        std::string Id, Payload;
    };
    const TCase Cases[] = {
        {"A;B;C", TReassemblyStatus::Complete, "A", "B;C"},
        {"GRILLECLIENTS;", TReassemblyStatus::Complete, "GRILLECLIENTS", ""},
        {";x", TReassemblyStatus::Complete, "", "x"},
        {"sans separateur", TReassemblyStatus::Ignored, "", ""},
        {"", TReassemblyStatus::Ignored, "", ""},
        // A complete one-fragment message whose Id is the reserved word is not passed on.
        {Fragment(1, 1, "partiel", "x"), TReassemblyStatus::Ignored, "", ""},
        // "partielle" is an ordinary identifier.
        {"partielle;x", TReassemblyStatus::Complete, "partielle", "x"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Datagram);
        TFragmentReassembler R;
        const TReassemblyResult Got = R.Feed(C.Datagram);
        EXPECT_EQ(Got.Status, C.Status);
        EXPECT_EQ(Got.Id, C.Id);
        EXPECT_EQ(Got.Payload, C.Payload);
        EXPECT_FALSE(Got.Malformed);
    }
}

TEST(Framing, ReorderedAndDuplicatedFragmentsRebuildTheMessage)
{
    const std::string Payload = MakePayload(5 * cFragmentChunkSize + 123);
    const std::vector<std::string> InOrder = FrameMessage("GRILLEFACTURES", Payload);
    ASSERT_EQ(InOrder.size(), 6u);

    // Fragment 2 first: the buffer is sized by its Count.
    {
        TFragmentReassembler R;
        EXPECT_EQ(R.Feed(InOrder[1]).Status, TReassemblyStatus::Incomplete);
        EXPECT_EQ(R.BufferCount(), 6);
        EXPECT_EQ(R.MissingCount(), 5);
    }

    std::mt19937 Random(42);
    for (int Round = 0; Round < 20; ++Round) {
        // Every fragment but the last, with duplicates of a few after the first, anywhere in
        // the stream (a copy of fragment 1 after a gap starts the message anew, and the last
        // one after a gap tells it lost: see below).
        std::vector<std::string> Shuffled(InOrder.begin(), InOrder.end() - 1);
        Shuffled.push_back(InOrder[1 + Random() % (InOrder.size() - 2)]);
        Shuffled.push_back(InOrder[1 + Random() % (InOrder.size() - 2)]);
        std::shuffle(Shuffled.begin(), Shuffled.end(), Random);
        Shuffled.push_back(InOrder.back());
        TFragmentReassembler R;
        TReassemblyResult Done;
        size_t Fed = 0;
        while (Fed < Shuffled.size()) {
            Done = R.Feed(Shuffled[Fed++]);
            if (Done.Status != TReassemblyStatus::Incomplete)
                break;
        }
        ASSERT_EQ(Done.Status, TReassemblyStatus::Complete) << "round " << Round;
        EXPECT_EQ(Done.Id, "GRILLEFACTURES");
        EXPECT_EQ(Done.Payload, Payload);
    }
}

// The servers send a message's fragments in order: when its last fragment comes after a gap,
// the message is told lost at once (not after the time-out), and the sending asked again,
// its table changed meanwhile, completes on its own: no late fragment of the first sending,
// nor its entries, join it, whichever fragment was lost or overtaken.
TEST(Framing, LastFragmentAfterAGapTellsTheMessageLostAtOnce)
{
    const std::string Before = MakePayload(4 * cFragmentChunkSize + 10);
    std::string After = Before;
    std::reverse(After.begin(), After.end());
    const std::vector<std::string> Old = FrameMessage("GRILLECLIENTS", Before);
    const std::vector<std::string> New = FrameMessage("GRILLECLIENTS", After);
    ASSERT_EQ(Old.size(), 5u);
    ASSERT_EQ(New.size(), 5u);

    struct TCase {
        const char* Name;
        std::vector<size_t> Arrive; // the first sending's fragments, in order of arrival
        std::vector<size_t> Late;   // fragments of it that come after the last one
        // A fragment 1 overtaken by the last begins a sending of its own, told (Abandoned)
        // when the one asked again begins.
        bool StrayFirst = false;
    };
    const TCase Cases[] = {
        {"a middle fragment lost", {0, 1, 3, 4}, {}},
        {"fragment 1 lost", {1, 2, 3, 4}, {}},
        {"several lost", {0, 4}, {}},
        {"only the last came", {4}, {}},
        {"a fragment overtaken by the last", {0, 1, 3, 4}, {2}},
        {"fragment 1 overtaken by the last", {1, 2, 3, 4}, {0}, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFragmentReassembler R;
        TReassemblyResult Last;
        for (size_t I = 0; I < C.Arrive.size(); ++I) {
            Last = R.Feed(Old[C.Arrive[I]]);
            EXPECT_EQ(Last.Status, TReassemblyStatus::Incomplete);
            if (I + 1 < C.Arrive.size()) {
                EXPECT_FALSE(Last.Gap);
            }
        }
        EXPECT_EQ(Last.Gap, std::optional<std::string>("GRILLECLIENTS"));
        EXPECT_FALSE(Last.Abandoned);
        EXPECT_FALSE(R.Collecting());
        // A plain reply in between passes through.
        EXPECT_EQ(R.Feed("GETNOTECLIENT;note").Payload, "note");
        for (const size_t L : C.Late) {
            const TReassemblyResult Got = R.Feed(Old[L]);
            EXPECT_NE(Got.Status, TReassemblyStatus::Complete);
            EXPECT_FALSE(Got.Gap);
            EXPECT_FALSE(Got.Abandoned);
        }
        TReassemblyResult Done;
        int Abandoned = 0;
        for (const std::string& F : New) {
            Done = R.Feed(F);
            Abandoned += Done.Abandoned ? 1 : 0;
        }
        EXPECT_EQ(Abandoned, C.StrayFirst ? 1 : 0);
        ASSERT_EQ(Done.Status, TReassemblyStatus::Complete);
        EXPECT_EQ(Done.Payload, After);
        // Told once: nothing is left to expire.
        EXPECT_FALSE(R.Expire(1000000));
    }

    // The sending asked again may lose its own fragment 1: its entries the first sending had
    // open a message of their own, which tells its own gap, never completed by old entries.
    TFragmentReassembler R;
    R.Feed(Old[0]);
    R.Feed(Old[1]);
    EXPECT_TRUE(R.Feed(Old[4]).Gap);
    EXPECT_EQ(R.Feed(New[2]).Status, TReassemblyStatus::Ignored); // could be the first's entry 3
    EXPECT_EQ(R.Feed(New[1]).Status, TReassemblyStatus::Incomplete);
    EXPECT_EQ(R.Feed(New[3]).Status, TReassemblyStatus::Incomplete);
    const TReassemblyResult Again = R.Feed(New[4]);
    EXPECT_EQ(Again.Status, TReassemblyStatus::Incomplete);
    EXPECT_EQ(Again.Gap, std::optional<std::string>("GRILLECLIENTS"));
}

// A reply that lost a fragment, followed by the reply to the next request: the second one
// completes on its own and the first is reported given up, never joined to it (a table's
// fragments inside a statement, or a statement swallowed by a table's buffer).
TEST(Framing, FragmentOfAnotherMessageGivesUpTheBufferInsteadOfMixing)
{
    const std::string Table = MakePayload(25 * cFragmentChunkSize + 700);
    const std::string Statement(2 * cFragmentChunkSize + 9, 'S');
    const std::vector<std::string> FT = FrameMessage("GRILLECLIENTS", Table);
    const std::vector<std::string> FS = FrameMessage("LISTEFACTURESECHUESUNESEMAINE", Statement);
    ASSERT_EQ(FT.size(), 26u);
    ASSERT_EQ(FS.size(), 3u);

    // The table is told lost once: by its last fragment after a gap, else (the last one lost)
    // when the statement begins.
    for (const size_t Lost : {size_t{1}, size_t{4}, size_t{25}}) {
        SCOPED_TRACE(Lost);
        TFragmentReassembler R;
        int Told = 0;
        for (size_t I = 0; I < FT.size(); ++I)
            if (I != Lost) {
                const TReassemblyResult Got = R.Feed(FT[I]);
                EXPECT_EQ(Got.Status, TReassemblyStatus::Incomplete);
                Told += Got.Gap ? 1 : 0;
            }
        const TReassemblyResult First = R.Feed(FS[0]);
        EXPECT_EQ(First.Status, TReassemblyStatus::Incomplete);
        Told += First.Abandoned == std::optional<std::string>("GRILLECLIENTS") ? 1 : 0;
        EXPECT_EQ(Told, 1);
        EXPECT_EQ(First.Abandoned.has_value(), Lost == FT.size() - 1);
        EXPECT_EQ(R.Feed(FS[1]).Status, TReassemblyStatus::Incomplete);
        const TReassemblyResult Done = R.Feed(FS[2]);
        ASSERT_EQ(Done.Status, TReassemblyStatus::Complete);
        EXPECT_EQ(Done.Id, "LISTEFACTURESECHUESUNESEMAINE");
        EXPECT_EQ(Done.Payload, Statement);
        EXPECT_FALSE(Done.Abandoned);
    }

    // The same Id with another Count is another message too.
    TFragmentReassembler R;
    R.Feed(Fragment(1, 3, "GRILLEFACTURES", "a"));
    const TReassemblyResult Other = R.Feed(Fragment(1, 2, "GRILLEFACTURES", "z"));
    EXPECT_EQ(Other.Abandoned, std::optional<std::string>("GRILLEFACTURES"));
    EXPECT_EQ(R.BufferCount(), 2);
    EXPECT_EQ(R.MissingCount(), 1);
}

TEST(Framing, IdleBufferIsGivenUpAfterTheTimeOut)
{
    constexpr int64_t Timeout = 2000;
    const std::vector<std::string> F = FrameMessage("GRILLECLIENTS", MakePayload(3 * cFragmentChunkSize));
    ASSERT_EQ(F.size(), 4u);

    TFragmentReassembler R(Timeout);
    EXPECT_EQ(R.Feed(F[0], 1000).Status, TReassemblyStatus::Incomplete);
    // Each fragment starts the wait again.
    EXPECT_EQ(R.Feed(F[2], 2500).Status, TReassemblyStatus::Incomplete);
    EXPECT_FALSE(R.Expire(2500 + Timeout - 1));
    EXPECT_TRUE(R.Collecting());
    EXPECT_EQ(R.Expire(2500 + Timeout), std::optional<std::string>("GRILLECLIENTS"));
    EXPECT_FALSE(R.Collecting());
    EXPECT_FALSE(R.Expire(100000));

    // Found idle by the next datagram itself: given up before that datagram is taken, so a
    // late fragment of the old message starts afresh rather than completing it.
    EXPECT_EQ(R.Feed(F[0], 10000).Status, TReassemblyStatus::Incomplete);
    const TReassemblyResult Late = R.Feed(F[1], 10000 + Timeout);
    EXPECT_EQ(Late.Abandoned, std::optional<std::string>("GRILLECLIENTS"));
    EXPECT_EQ(Late.Status, TReassemblyStatus::Incomplete);
    EXPECT_EQ(R.MissingCount(), 3);

    // Fed without a time, a buffer never expires.
    TFragmentReassembler Untimed(Timeout);
    Untimed.Feed(F[0]);
    EXPECT_FALSE(Untimed.Expire(1000000));
    EXPECT_TRUE(Untimed.Collecting());
}

TEST(Framing, LaterFragmentOverwritesItsEntry)
{
    // Entries already joined and entries waiting beyond a gap, overwritten by texts of
    // other lengths.
    TFragmentReassembler R;
    R.Feed(Fragment(1, 5, "ID", "aaaa"));
    R.Feed(Fragment(2, 5, "ID", "bbbb"));
    R.Feed(Fragment(4, 5, "ID", "dddd"));
    R.Feed(Fragment(2, 5, "ID", "22222222"));
    R.Feed(Fragment(4, 5, "ID", "44"));
    EXPECT_EQ(R.MissingCount(), 2);
    EXPECT_EQ(R.Feed(Fragment(3, 5, "ID", "3")).Status, TReassemblyStatus::Incomplete);
    const TReassemblyResult Done = R.Feed(Fragment(5, 5, "ID", "e"));
    ASSERT_EQ(Done.Status, TReassemblyStatus::Complete);
    EXPECT_EQ(Done.Id, "ID");
    EXPECT_EQ(Done.Payload, "aaaa22222222344e");
}

// The same read answered twice, its table changed in between (a payment recorded): the
// second sending starts the message anew instead of filling the first one's gap, which would
// join the head of one state of the table to the tail of the other.
TEST(Framing, ASecondSendingIsNotJoinedToTheGapsOfTheFirst)
{
    const std::string Before = MakePayload(3 * cFragmentChunkSize + 50);
    std::string After = Before;
    After.insert(2 * cFragmentChunkSize + 10, "FA10003;9;05/04/2024;1000,00;;");
    After.resize(Before.size());
    const std::vector<std::string> Old = FrameMessage("GRILLEFACTURES", Before);
    const std::vector<std::string> New = FrameMessage("GRILLEFACTURES", After);
    ASSERT_EQ(Old.size(), 4u);
    ASSERT_EQ(New.size(), 4u);

    TFragmentReassembler R;
    R.Feed(Old[0]);
    R.Feed(Old[1]);
    R.Feed(Old[3]); // Old[2] lost
    TReassemblyResult Done;
    for (const std::string& F : New)
        Done = R.Feed(F);
    ASSERT_EQ(Done.Status, TReassemblyStatus::Complete);
    EXPECT_EQ(Done.Payload, After);

    // The first sending's tail lost (nothing told yet): a fragment 1 of another text tells it.
    TFragmentReassembler T;
    T.Feed(Fragment(1, 3, "GRILLEFACTURES", "a"));
    T.Feed(Fragment(2, 3, "GRILLEFACTURES", "b"));
    EXPECT_EQ(T.Feed(Fragment(1, 3, "GRILLEFACTURES", "A")).Abandoned, std::optional<std::string>("GRILLEFACTURES"));

    // An identical copy of fragment 1 in an unbroken stream changes nothing.
    TFragmentReassembler D;
    D.Feed(New[0]);
    D.Feed(New[1]);
    D.Feed(New[0]);
    D.Feed(New[2]);
    const TReassemblyResult Whole = D.Feed(New[3]);
    ASSERT_EQ(Whole.Status, TReassemblyStatus::Complete);
    EXPECT_EQ(Whole.Payload, After);
}

TEST(Framing, MalformedFragmentsAreIgnoredAndTheBufferKeepsWorking)
{
    const std::string Bad[] = {
        "partiel",
        "partiel;x;2;ID;abc",
        "partiel;1;y;ID;abc",
        "partiel;;2;ID;abc",
        "partiel;1;;ID;abc",
        "partiel;-1;2;ID;abc",
        "partiel;01;2;ID;abc",
        "partiel;1;+2;ID;abc",
        "partiel;0;2;ID;abc",
        "partiel;3;2;ID;abc",
        "partiel;1;0;ID;abc",
        "partiel;1;5001;ID;abc",
        "partiel;1;99999999999999999999;ID;abc",
        // Fragment 1 carries "Id;" before its chunk: without the ';' the message rebuilt
        // would read another Id than the one its fragments name.
        "partiel;1;2;ID",
    };
    for (const std::string& D : Bad) {
        SCOPED_TRACE(D);
        TFragmentReassembler R;
        const TReassemblyResult Got = R.Feed(D);
        EXPECT_EQ(Got.Status, TReassemblyStatus::Ignored);
        EXPECT_TRUE(Got.Malformed);
        EXPECT_FALSE(Got.Why.empty());
        EXPECT_FALSE(R.Collecting());
    }

    // The largest accepted Count opens a buffer.
    {
        TFragmentReassembler R;
        EXPECT_EQ(R.Feed(Fragment(cMaxFragmentCount - 1, cMaxFragmentCount, "ID", "z")).Status,
                  TReassemblyStatus::Incomplete);
        EXPECT_EQ(R.BufferCount(), cMaxFragmentCount);
    }

    // A malformed fragment leaves the buffer as it was.
    TFragmentReassembler R;
    EXPECT_EQ(R.Feed(Fragment(1, 2, "ID", "abc")).Status, TReassemblyStatus::Incomplete);
    const TReassemblyResult Outside = R.Feed(Fragment(3, 2, "ID", "zzz"));
    EXPECT_EQ(Outside.Status, TReassemblyStatus::Ignored);
    EXPECT_TRUE(Outside.Malformed);
    EXPECT_FALSE(Outside.Abandoned);
    EXPECT_EQ(Outside.Header, "partiel;3;2;ID");
    EXPECT_EQ(R.Feed("partiel;x;2;ID;abc").Status, TReassemblyStatus::Ignored);
    const TReassemblyResult Done = R.Feed(Fragment(2, 2, "ID", "def"));
    ASSERT_EQ(Done.Status, TReassemblyStatus::Complete);
    EXPECT_EQ(Done.Id, "ID");
    EXPECT_EQ(Done.Payload, "abcdef");
}

TEST(Framing, ChunkThatReadsLikeTheEmptyMarkerStillCompletes)
{
    TFragmentReassembler R;
    EXPECT_EQ(R.Feed(Fragment(2, 3, "ID", "**")).Status, TReassemblyStatus::Incomplete);
    EXPECT_EQ(R.Feed(Fragment(1, 3, "ID", "x;y")).Status, TReassemblyStatus::Incomplete);
    const TReassemblyResult Done = R.Feed(Fragment(3, 3, "ID", "z"));
    ASSERT_EQ(Done.Status, TReassemblyStatus::Complete);
    EXPECT_EQ(Done.Payload, "x;y**z");
}

} // namespace

} // namespace test_framing
