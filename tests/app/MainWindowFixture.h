#pragma once
// The main window driven offscreen against a scripted peer on 127.0.0.1 that plays both
// servers: the fixture shared by the window's test files.
#include <algorithm>
#include <memory>

#include <QDate>
#include <QTest>

#include <gtest/gtest.h>

#include "app/Releve_unit.h"
#include "app/corvane_client_unit.h"
#include "comm/lCommunicator_Unit.h"
#include "grid/LMyStringGrid_Unit.h"
#include "tests/support/DecimalSeparator.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TestUtils.h"
#include "text/LString_Manager_unit.h"
#include "toolkit/TAsk.h"
#include "toolkit/TDateEdit.h"
#include "toolkit/TEdit.h"
#include "toolkit/TMenu.h"
#include "toolkit/TPanel.h"
#include "toolkit/TRichMemo.h"
#include "toolkit/TStringGrid.h"

// The peer's records are named as the server's are (TCustomer, TInvoice, TPayment): a file
// that uses them names them in full, so that they never meet the server's.
namespace MainWindowTest {

using TestPeer::TScriptedPeer;
using TestPeer::TServer;
using TestPeer::WaitFor;
using Datagrams = std::vector<std::string>;

constexpr TColor kRed = 255;
constexpr TColor kGreen = 0x8000;

// The start-up cascade against the sample ledger, down to the newest invoice's payments.
const Datagrams kCascade = {"GRILLECLIENTS;", "GETNOTECLIENT;0001", "GRILLEFACTURES;0001", "GRILLEPAIEMENTS;FA10003",
                            "PAVEPAIEMENTS;FA10003"};

inline std::string Today() { return TDateEdit::FormatDate(QDate::currentDate()); }

// A statement window of the test's own, standing as the program's while it lives.
struct TOwnStatementWindow {
    TReleve_Form Form;
    TOwnStatementWindow() { Releve_Form = &Form; }
    ~TOwnStatementWindow() { Releve_Form = nullptr; }
    TOwnStatementWindow(const TOwnStatementWindow&) = delete;
    TOwnStatementWindow& operator=(const TOwnStatementWindow&) = delete;
};

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAskAnswerer([this](const std::string&, const std::string& Question) {
            Questions.push_back(Question);
            return AnswerYes;
        });
        Peer = std::make_unique<TScriptedPeer>();
        Peer->WriteSettings();
    }

    void TearDown() override
    {
        Form.reset();
        Peer.reset();
        SetAskAnswerer({});
    }

    void Start() { Form = std::make_unique<TCorvane_Form>(); }

    static bool AllGreen()
    {
        return ClientsGrid->FixedCellColor == kGreen && FacturesGrid->FixedCellColor == kGreen &&
               PaiementsGrid->FixedCellColor == kGreen;
    }

    // Starts the window and waits for the cascade to reach the payment panel.
    void StartLoaded()
    {
        Start();
        ASSERT_TRUE(WaitFor([&] { return AllGreen() && Form->Paiement_CurFacture_Label->Caption() == "FA10003"; }));
        Flush();
        ASSERT_EQ(Compta(), kCascade);
        Peer->ClearReceived();
    }

    const Datagrams& Compta() const { return Peer->Received(TServer::Compta); }
    const Datagrams& Gestion() const { return Peer->Received(TServer::Gestion); }

    // Queues a marker behind everything the window has queued and waits until the peer has
    // it: the queue keeps its order, so every earlier request has left by then. Requests the
    // window makes meanwhile, on replies that arrive, may follow it. The marker itself is
    // dropped from the record.
    void Flush()
    {
        const std::size_t Before = Compta().size();
        ComptaCommunicator->SendWithLengthManagement("", "MARQUEUR");
        auto Marker = [&] { return std::find(Compta().begin() + std::ptrdiff_t(Before), Compta().end(), "MARQUEUR;"); };
        ASSERT_TRUE(WaitFor([&] { return Compta().size() > Before && Marker() != Compta().end(); }));
        auto& Record = const_cast<Datagrams&>(Compta());
        Record.erase(Marker());
    }

    // The last request the accounting server received that begins with Prefix; empty if none.
    std::string LastCompta(const std::string& Prefix) const
    {
        for (auto It = Compta().rbegin(); It != Compta().rend(); ++It)
            if (It->starts_with(Prefix))
                return *It;
        return {};
    }

    // Sends a reply the way the server would, then waits until it has been handled: a note
    // reply queued behind it shows a marker in the note box.
    void Deliver(const std::string& Id, const std::string& Payload)
    {
        static int Serial = 0;
        const std::string Marker = "marque " + std::to_string(++Serial);
        Peer->Send(TServer::Compta, Id, Payload);
        Peer->Send(TServer::Compta, "GETNOTECLIENT", "0001;" + Marker);
        ASSERT_TRUE(WaitFor([&] { return Form->Note_client_Edit->Text() == Marker; }));
    }

    int RowOf(TMyStringGrid& Grid, const std::string& Value, const std::string& ColName)
    {
        int Col = -1;
        int Row = -1;
        Grid.FindCell(Value, ColName, Col, Row);
        return Row;
    }

    TestUtils::TDecimalSeparator Separator{','};
    std::unique_ptr<TScriptedPeer> Peer;
    std::unique_ptr<TCorvane_Form> Form;
    // The window's yes/no questions so far, and the answer the next ones get.
    std::vector<std::string> Questions;
    bool AnswerYes = true;
};

} // namespace MainWindowTest
