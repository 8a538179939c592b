// The typed grid against a plain QTableWidget, side by side in one run:
//  - loading 100,000 invoice rows (five fields) into a six-column grid whose data cells
//    each carry one ctCustom colour rule, then sorting by "Date", newest first; against
//    filling a QTableWidget with the same cells (budget: 2x the time);
//  - the peak memory each of the two adds, each measured in a fresh process of its own
//    (budget: no more than the QTableWidget);
//  - repainting one screenful of a grid of 100 rows and of 100,000 rows (budget: the same).
// The ratios are printed after the table.
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <unordered_map>

#include <QApplication>
#include <QProcess>
#include <QTableWidget>

#include <benchmark/benchmark.h>

#include "bench/support/BenchRatios.h"
#include "grid/LMyStringGrid_Unit.h"
#include "text/LString_Manager_unit.h"

namespace {

constexpr int InvoiceRows = 100'000;
const std::string Titles = "Client;Facture;Date;Montant TTC;Status";

// Field f (0..4) of invoice row r, as the servers send them.
const std::vector<std::string>& Fields()
{
    static const std::vector<std::string> Result = [] {
        static const char* Statuses[] = {"due", "partiel", "paye", "surpaye"};
        std::mt19937 Random(2024);
        auto Two = [](unsigned V) { return std::string(1, char('0' + V / 10)) + char('0' + V % 10); };
        std::vector<std::string> F;
        F.reserve(static_cast<size_t>(InvoiceRows) * 5);
        for (int R = 0; R < InvoiceRows; ++R) {
            F.push_back(std::to_string(1000 + Random() % 9000));
            F.push_back("FA" + std::to_string(100000 + R));
            F.push_back(Two(1 + Random() % 28) + "/" + Two(1 + Random() % 12) + "/" +
                        std::to_string(2015 + Random() % 10));
            F.push_back(std::to_string(Random() % 100000) + "." + Two(Random() % 100));
            F.push_back(Statuses[Random() % 4]);
        }
        return F;
    }();
    return Result;
}

const std::string& Payload()
{
    static const std::string Result = [] {
        std::string Text;
        for (const std::string& F : Fields()) {
            Text += F;
            Text += ';';
        }
        Text.pop_back();
        return Text;
    }();
    return Result;
}

TMyStringGrid* StatusGrid = nullptr;

// The main window's invoice colouring: the whole row by its status.
TColor StatusColor(int, int Row)
{
    const std::string Status = StatusGrid->GetCellByColName("Status", Row);
    if (Status == "due")
        return 0x005C61FA;
    if (Status == "partiel")
        return 0x0073BAFF;
    if (Status == "paye")
        return 0x0078F789;
    if (Status == "surpaye")
        return 0x00F8C864;
    return clDefault;
}

// An invoice grid as the main window sets it up.
struct TInvoiceGrid {
    TInvoiceGrid()
    {
        Grid.resize(800, 600);
        Grid.SetOptions(Grid.Options() | goRowSelect);
        My = std::make_unique<TMyStringGrid>(&Grid);
        StatusGrid = My.get();
        My->SetColCount(6);
        My->setTitles(Titles);
        My->AddColorConstraint(ctCustom, clNone, "", StatusColor);
    }
    ~TInvoiceGrid() { StatusGrid = nullptr; }

    TStringGrid Grid;
    std::unique_ptr<TMyStringGrid> My;
};

void LoadAndSort(TInvoiceGrid& Invoices)
{
    Invoices.My->LoadLinesFromString(Payload(), ';');
    Invoices.My->SortAscending = false;
    Invoices.My->TrierColonne("Date");
}

void FillTable(QTableWidget& Table)
{
    const std::vector<std::string>& F = Fields();
    Table.setColumnCount(6);
    Table.setRowCount(InvoiceRows + 1);
    const QStringList Names = QString::fromUtf8(Titles).split(QLatin1Char(';'));
    for (int C = 1; C <= 5; ++C)
        Table.setItem(0, C, new QTableWidgetItem(Names[C - 1]));
    for (int R = 0; R < InvoiceRows; ++R) {
        Table.setItem(R + 1, 0, new QTableWidgetItem(QString::number(R + 1)));
        for (int C = 0; C < 5; ++C) {
            const std::string& Text = F[static_cast<size_t>(R) * 5 + static_cast<size_t>(C)];
            Table.setItem(R + 1, C + 1,
                          new QTableWidgetItem(QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()))));
        }
    }
}

void BM_QTableWidgetFill(benchmark::State& State)
{
    Fields();
    for (auto _ : State) {
        auto Table = std::make_unique<QTableWidget>();
        FillTable(*Table);
        State.PauseTiming();
        Table.reset();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_QTableWidgetFill)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TypedGridLoadAndSort(benchmark::State& State)
{
    Payload();
    for (auto _ : State) {
        auto Invoices = std::make_unique<TInvoiceGrid>();
        LoadAndSort(*Invoices);
        State.PauseTiming();
        if (Invoices->My->GetRowCount() != InvoiceRows + 1)
            State.SkipWithError("rows not loaded");
        Invoices.reset();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_TypedGridLoadAndSort)->Unit(benchmark::kMillisecond)->Iterations(3);

// One screenful painted at once, in the middle of the rows.
void BM_Repaint(benchmark::State& State)
{
    const int Rows = static_cast<int>(State.range(0));
    TInvoiceGrid Invoices;
    std::string Text;
    for (int R = 0; R < Rows; ++R)
        for (int C = 0; C < 5; ++C) {
            Text += Fields()[static_cast<size_t>(R % InvoiceRows) * 5 + static_cast<size_t>(C)];
            Text += ';';
        }
    Text.pop_back();
    Invoices.My->LoadLinesFromString(Text, ';');
    Invoices.My->Refresh();
    Invoices.Grid.show();
    QApplication::processEvents();
    Invoices.My->SetRow(Rows / 2);
    for (auto _ : State)
        Invoices.Grid.Repaint();
}
BENCHMARK(BM_Repaint)->Arg(100)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// A customer table as GRILLECLIENTS fills it: 10,000 rows of code, name, town, country and
// two amounts.
const std::string& CustomerPayload()
{
    static const std::string Result = [] {
        static const char* Towns[] = {"Douala", "Yaoundé", "Garoua", "Bafoussam", "Ngaoundéré", "Libreville"};
        static const char* Names[] = {"Pharmacie du Centre",      "Pharmacie de la Gare",  "Grande Pharmacie",
                                      "Pharmacie Sainte-Thérèse", "Pharmacie de l'Étoile", "Pharmacie Akwa"};
        std::mt19937 Random(21);
        std::string Text;
        for (int R = 0; R < 10'000; ++R) {
            Text += std::to_string(R) + ";" + Names[Random() % 6] + " " + std::to_string(Random() % 100) + ";" +
                    Towns[Random() % 6] + ";CAMEROUN;" + std::to_string(Random() % 10'000'000) + "," +
                    std::to_string(10 + Random() % 90) + ";" + std::to_string(Random() % 1000) + ";";
        }
        Text.pop_back();
        return Text;
    }();
    return Result;
}

struct TCustomerGrid {
    TCustomerGrid()
    {
        Grid.resize(800, 600);
        My = std::make_unique<TMyStringGrid>(&Grid);
        My->SetColCount(7);
        My->setTitles("Client;Nom;Ville;Pays;Du;Factures");
        My->LoadLinesFromString(CustomerPayload(), ';');
    }
    TStringGrid Grid;
    std::unique_ptr<TMyStringGrid> My;
};

// The way widths were measured before: every distinct text of every column shaped whole.
int MeasureEveryText(TMyStringGrid& My)
{
    TCanvas& Canvas = My.GetCanvas();
    std::unordered_map<std::string, int> Measured;
    int Total = 0;
    for (int C = 0; C < My.GetColCount(); ++C) {
        int Width = 25;
        for (int R = 0; R < My.GetRowCount(); ++R) {
            const std::string Text = My.GetDisplayText(C, R);
            if (Text.empty())
                continue;
            auto [It, New] = Measured.try_emplace(Text, 0);
            if (New)
                It->second = Canvas.TextWidth(Text);
            Width = std::max(Width, It->second);
        }
        Total += Width;
    }
    return Total;
}

// Fitting the columns of 10,000 customers: estimated from per-character advances with only
// the candidates measured, against measuring every text.
void BM_FitWidthsEveryText(benchmark::State& State)
{
    TCustomerGrid Customers;
    for (auto _ : State)
        benchmark::DoNotOptimize(MeasureEveryText(*Customers.My));
}
BENCHMARK(BM_FitWidthsEveryText)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FitWidthsEstimated(benchmark::State& State)
{
    TCustomerGrid Customers;
    for (auto _ : State) {
        Customers.My->ContentsChanged();
        Customers.My->AdjustColWidths();
    }
}
BENCHMARK(BM_FitWidthsEstimated)->Unit(benchmark::kMillisecond)->Iterations(5);

// A refresh with nothing changed since the load: a repaint, not a pass over the rows.
void BM_RefreshUnchanged(benchmark::State& State)
{
    TCustomerGrid Customers;
    Customers.My->Refresh();
    for (auto _ : State)
        Customers.My->Refresh();
}
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMicrosecond);

long StatusKilobytes(const char* Key)
{
    std::ifstream In("/proc/self/status");
    std::string Line;
    while (std::getline(In, Line))
        if (Line.rfind(Key, 0) == 0)
            return std::stol(Line.substr(std::string(Key).size()));
    return -1;
}

// Runs in a fresh process (the heap of a process that already ran the benchmarks would
// hand back pages it holds, which the kernel does not count again). Prints the peak memory
// in kB that Case adds once the inputs exist.
int MeasurePeak(const std::string& Case)
{
    Fields();
    Payload();
    // Resets the high-water mark to what is resident now.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long Before = StatusKilobytes("VmRSS:");
    if (Case == "table") {
        QTableWidget Table;
        FillTable(Table);
    } else {
        TInvoiceGrid Invoices;
        LoadAndSort(Invoices);
    }
    std::printf("%ld\n", StatusKilobytes("VmHWM:") - Before);
    return 0;
}

long PeakKilobytes(const char* Case)
{
    QProcess Child;
    Child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak=") + QLatin1String(Case)});
    if (!Child.waitForFinished(-1))
        return -1;
    bool Ok = false;
    const long Result = Child.readAllStandardOutput().trimmed().toLong(&Ok);
    return Ok ? Result : -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication Application(argc, argv);
    if (argc == 2 && std::string(argv[1]).rfind("--peak=", 0) == 0)
        return MeasurePeak(std::string(argv[1]).substr(7));
    return BenchSupport::RunBenchmarks(argc, argv, [](const BenchSupport::TRatioReporter& R) {
        R.Ratio("typed grid load and sort / QTableWidget fill", "BM_TypedGridLoadAndSort", "BM_QTableWidgetFill", "2");
        R.Ratio("repaint of 100,000 rows / of 100 rows", "BM_Repaint/100000", "BM_Repaint/100", "about 1");
        R.Ratio("fitting 10,000 customers' widths, estimated / every text measured", "BM_FitWidthsEstimated",
                "BM_FitWidthsEveryText", "0.1");
        const long Table = PeakKilobytes("table");
        const long Typed = PeakKilobytes("grid");
        std::printf("peak memory added: typed grid %ld kB, QTableWidget %ld kB\n", Typed, Table);
        BenchSupport::TRatioReporter::PrintRatio(
            "grid memory / QTableWidget memory",
            Table > 0 ? static_cast<double>(Typed) / static_cast<double>(Table) : 0.0, "1");
    });
}
