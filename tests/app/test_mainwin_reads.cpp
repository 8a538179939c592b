// Every read the window asks completes: a reply that lost a fragment is asked again, and a
// window busy for seconds after asking its reads is not taken for a silent server.
#include <chrono>
#include <thread>

#include "base/ltrace_unit.h"
#include "session/LReads_Unit.h"
#include "tests/app/MainWindowFixture.h"
#include "toolkit/TStatusLine.h"
#include "toolkit/TUdpSocket.h"
#include "wire/lFraming_Unit.h"

namespace test_mainwin_reads {

using namespace TestPeer;
using namespace MainWindowTest;

namespace {

// A trace sink that holds the GUI thread once, for HoldMs, when the window traces the
// sending of a request of Id: the window then busy right after asking its reads, as a reply
// handler that goes on working for seconds.
class THoldingSink final : public TTraceSink {
public:
    THoldingSink(std::string Id, int HoldMs) : fId(std::move(Id)), fHoldMs(HoldMs) { Messenger.AttachSink(this); }
    ~THoldingSink() override { Messenger.DetachSink(this); }
    THoldingSink(const THoldingSink&) = delete;
    THoldingSink& operator=(const THoldingSink&) = delete;

    void AppendLine(const std::string& Line) override
    {
        if (!fHeld && Line.find("Envoi Requete ID") != std::string::npos && Line.find(fId) != std::string::npos) {
            fHeld = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(fHoldMs));
        }
    }
    std::vector<std::string> Lines() const override { return {}; }
    void SetLabelCaption(int, const std::string&) override { }
    void Repaint() override { }
    bool Held() const { return fHeld; }

private:
    std::string fId;
    int fHoldMs;
    bool fHeld = false;
};

class MainWindowReads : public MainWindow {
protected:
    int Asked(const std::string& Request) const
    {
        return static_cast<int>(std::count(Compta().begin(), Compta().end(), Request));
    }
};

TEST_F(MainWindowReads, ReplyThatLostAFragmentIsAskedAgainOnceAndTheGridTurnsGreen)
{
    Peer->Ledger = TLedger::Generated(2000, 3, 2);
    const std::string Table = *Peer->Answer(TServer::Compta, "GRILLECLIENTS", "");
    ASSERT_GT(Table.size(), 3u * 20000u);
    // Fragment 2 of the first customer list is lost on the way.
    bool Dropped = false;
    Peer->ReplyFault = [&](TServer Server, const std::string& Message) {
        if (Dropped || !Message.starts_with("GRILLECLIENTS;"))
            return TScriptedPeer::TFault::Deliver;
        Dropped = true;
        const std::vector<std::string> Fragments = FrameMessage("GRILLECLIENTS", Table);
        for (size_t I = 0; I < Fragments.size(); ++I)
            if (I != 1)
                Peer->SendDatagram(Server, Fragments[I]);
        return TScriptedPeer::TFault::Drop;
    };
    Start();
    ASSERT_TRUE(WaitFor([&] { return AllGreen(); }, 10000));
    EXPECT_TRUE(Dropped);
    EXPECT_EQ(ClientsGrid->GetRowCount(), 2001);
    EXPECT_EQ(Asked("GRILLECLIENTS;"), 2);
    EXPECT_EQ(Form->Reads().Reasked(), 1);
    EXPECT_EQ(Form->Status_Line->StateText(), "");
}

TEST_F(MainWindowReads, WindowBusyAfterAskingItsReadsIsNotTakenForASilentServer)
{
    Start();
    const uint16_t Port = Form->LUDPComponent1->LocalPort();
    // The customer list's handler asks the first customer's reads, then keeps the window
    // busy for longer than the server is given to answer.
    THoldingSink Busy("GRILLEFACTURES", static_cast<int>(TCorvane_Form::OutboxConfirmDelayMs) + 1500);
    bool SaidSilent = false;
    bool WentRed = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            SaidSilent = SaidSilent || Form->Status_Line->StateText().find("ne répond pas") != std::string::npos;
            WentRed = WentRed || (Busy.Held() && ClientsGrid->FixedCellColor == kRed);
            return AllGreen() && Form->Paiement_CurFacture_Label->Caption() == "FA10003";
        },
        15000));
    EXPECT_TRUE(Busy.Held());
    // Then a while longer: no silence found afterwards either.
    TestUtils::Spin(1500);
    SaidSilent = SaidSilent || Form->Status_Line->StateText().find("ne répond pas") != std::string::npos;
    EXPECT_FALSE(SaidSilent);
    EXPECT_FALSE(WentRed);
    EXPECT_TRUE(AllGreen());
    // Not renewed: the replies came to the socket that asked.
    EXPECT_EQ(Form->LUDPComponent1->LocalPort(), Port);
    EXPECT_EQ(Asked("GRILLECLIENTS;"), 1);
    EXPECT_EQ(Asked("GRILLEFACTURES;0001"), 1);
    EXPECT_EQ(Form->Reads().Reasked(), 0);
}

TEST_F(MainWindowReads, ReceiveBufferGrantedBelowOneMegabyteIsLoggedOncePerSize)
{
    Start();
    TestUtils::TRecordingSink Sink;
    for (const int Granted : {8 * 1024 * 1024, 425984, 425984, 212992})
        Form->LUDPComponent1->OnBufferGranted(Granted);
    EXPECT_EQ(Sink.WarningCount(), 2);
    EXPECT_TRUE(std::any_of(Sink.fLines.begin(), Sink.fLines.end(), [](const std::string& Line) {
        return Line.find("Tampon de reception UDP accorde par le systeme : 425984 octets") != std::string::npos;
    }));
}

} // namespace

} // namespace test_mainwin_reads
