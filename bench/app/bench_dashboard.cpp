// Opening the "Tableau de bord" window on the reference server's demo data of 10,000
// customers, loaded in the main window from the scripted peer:
//  - BM_DashboardFigures: what opening costs before the window shows (the figures from the
//    customer table, the chart, the twenty debtors, the selected customer's aging); the
//    budget is well under 100 ms, no visible pause;
//  - BM_DashboardAgingTable: the server's reply with the aging of every customer that owes
//    something (about 8,500 records of six fields) read and put in its table of eight
//    columns, when it comes (the figures are shown already);
//  - BM_CustomerTableLoad, the baseline beside them: the same customer table loaded into a
//    grid of the main window's kind, which the user already waits for at start-up.
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "server/LDemoData_Unit.h"
#include "server/LRequestDispatcher_Unit.h"
#include "server/LServerRepository_Unit.h"
// clang-format off
#include "tests/support/ScriptedPeer.h"
// clang-format on
#include "app/corvane_client_unit.h"
#include "app/dashboard/LDashboard_Unit.h"
#include "bench/support/BenchRatios.h"
#include "bench/support/BenchScratch.h"
#include "grid/LMyStringGrid_Unit.h"
#include "session/LClientSession_Unit.h"
#include "toolkit/TMenu.h"
#include "toolkit/TStringGrid.h"
#include "wire/lValues_Unit.h"


namespace {

constexpr int kCustomers = 10'000;

bool RunUntil(const std::function<bool()>& Done)
{
    QElapsedTimer Clock;
    Clock.start();
    QTimer Wake;
    Wake.start(100);
    while (!Done()) {
        if (Clock.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The accounting side's answers for the demo data.
struct TDemoReplies {
    std::string Customers;
    std::string Aging;
};

TDemoReplies DemoReplies()
{
    TDemoOptions Options;
    Options.Customers = kCustomers;
    TServerRepository Repository;
    TDemoReplies Out;
    if (!Repository.Open(QStringLiteral(":memory:")) || !Repository.Import(MakeDemoData(Options)))
        return Out;
    TRequestDispatcher Dispatcher(Repository);
    Dispatcher.SetAging(true);
    Out.Customers = Dispatcher.Handle(TServerSide::Compta, "GRILLECLIENTS", "").Payload;
    Out.Aging = Dispatcher.Handle(TServerSide::Compta, "ANTERIORITE", "").Payload;
    return Out;
}

// The main window on the demo customers, made once for every benchmark.
struct TWorld {
    TDemoReplies Replies = DemoReplies();
    std::unique_ptr<TestPeer::TScriptedPeer> Peer;
    std::unique_ptr<TCorvane_Form> Form;
    bool Ready = false;

    TWorld()
    {
        TestPeer::TLedger Ledger;
        const std::vector<std::string_view> F = Wire::SplitFields(Replies.Customers);
        for (size_t I = 0; I + 4 < F.size(); I += 5)
            Ledger.Customers.push_back({std::string(F[I]), std::string(F[I + 1]), std::string(F[I + 2]),
                                        std::string(F[I + 3]), std::string(F[I + 4])});
        Ledger.Invoices = {{Ledger.Customers.front().Code, "FA19999", "01/12/2026", "100,00", "due"}};
        Peer = std::make_unique<TestPeer::TScriptedPeer>(std::move(Ledger));
        Peer->WriteSettings();
        Form = std::make_unique<TCorvane_Form>();
        Ready = RunUntil([&] {
            return ClientsGrid && ClientsGrid->FixedCellColor == 0x8000 && FacturesGrid->FixedCellColor == 0x8000;
        });
        if (Ready) {
            Form->TableauDeBord_MenuItem->trigger();
            QCoreApplication::processEvents();
        }
    }
};

TWorld& World()
{
    static TWorld W;
    return W;
}

void BM_DashboardFigures(benchmark::State& State)
{
    TWorld& W = World();
    if (!W.Ready || !W.Form->Dashboard()) {
        State.SkipWithError("the main window did not load the customers");
        return;
    }
    for (auto _ : State)
        W.Form->Dashboard()->Recompute();
    State.counters["customers"] = W.Form->Dashboard()->Figures().Customers;
}
BENCHMARK(BM_DashboardFigures)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DashboardAgingTable(benchmark::State& State)
{
    TWorld& W = World();
    if (!W.Ready || !W.Form->Dashboard()) {
        State.SkipWithError("the main window did not load the customers");
        return;
    }
    TDashboard_Form& Board = *W.Form->Dashboard();
    // As the reply comes: read into the core's tables, then shown by the window that follows them.
    for (auto _ : State)
        W.Form->Session().Reply("ANTERIORITE", W.Replies.Aging, {});
    State.counters["rows"] = Board.AnterioriteGrid->GetRowCount() - 1;
}
BENCHMARK(BM_DashboardAgingTable)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CustomerTableLoad(benchmark::State& State)
{
    TWorld& W = World();
    TStringGrid Grid;
    TMyStringGrid Typed(&Grid);
    Typed.SetColCount(6);
    Typed.setTitles("Client;Societe;Total Du;Ville;Pays");
    for (auto _ : State) {
        Typed.LoadLinesFromString(W.Replies.Customers, ';');
        Typed.AdjustColWidths();
    }
}
BENCHMARK(BM_CustomerTableLoad)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication Application(argc, argv);
    const BenchSupport::TScratchData Scratch(CORVANE_SOURCE_DATA_DIR);

    const int Result = BenchSupport::RunBenchmarks(argc, argv, [](const BenchSupport::TRatioReporter& R) {
        if (const BenchSupport::TRunTimes* Run = R.Find("BM_DashboardFigures"))
            std::printf("dashboard figures, 10,000 customers: %.1f ms (budget well under 100 ms)\n", Run->Real * 1e3);
        R.Ratio("dashboard figures / loading the same customer table", "BM_DashboardFigures", "BM_CustomerTableLoad",
                "below 1");
        R.Ratio("dashboard aging table of every customer / loading the customer table", "BM_DashboardAgingTable",
                "BM_CustomerTableLoad", "none, for reference (eight columns against five)");
    });
    World().Form.reset();
    World().Peer.reset();
    return Result;
}
