// Rich-text box speed on a statement of about 1 MB of RTF (a long table of invoices),
// each figure beside its Qt baseline on the same content in the same run:
//  - loading it with our RTF reader against QTextDocument::setHtml of the same content
//    written as plain HTML (budget: 1);
//  - writing it with our RTF writer against QTextDocument::toHtml (budget: 1).
// The ratios are printed after the table.
#include <cstdio>
#include <map>

#include <QGuiApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include "bench/support/BenchRatios.h"
#include "richtext/TRtfReader.h"
#include "richtext/TRtfWriter.h"

namespace {

// The size is tested before each row is added, so the finished RTF runs past this by up to a row
// plus the closing total line. The HTML has no target of its own and simply gets the same rows.
constexpr size_t TargetBytes = 1 << 20;

struct TStatement {
    std::string Rtf;
    QString Html;
};

// The statement as the accounting side would send it, grown row by row to TargetBytes of
// RTF, and the same content written as plain HTML.
TStatement MakeStatement()
{
    const std::string Cell = "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
                             "\\clbrdrr\\brdrs\\brdrw10";
    // RTF cell properties come before the \cellx that ends their cell, so \clvertalc applies to
    // the fourth column alone. \cellx gives right edges in twips (1/20 point): steps of 1400 are
    // 70 points, about 93 pixels at 96 dpi, hence the width of 93 in the HTML cells.
    const std::string RowDef = "\\trowd\\trgaph108\\trleft0" + Cell + "\\cellx1400" + Cell + "\\cellx2800" + Cell +
                               "\\cellx4200" + Cell + "\\clvertalc\\cellx5600" + Cell + "\\cellx7000" + Cell +
                               "\\cellx8400\r\n";
    std::string Rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}}"
                      "{\\colortbl;\\red0\\green0\\blue0;\\red220\\green220\\blue220;\\red192\\green0\\blue0;}\r\n"
                      "\\pard\\qc{\\b\\fs32 Relev\\'e9 des factures \\u233\\'e9chues}\\par\r\n"
                      "\\pard\\sb120 Pharmacie du Centre\\line DOUALA \\endash  CAMEROUN\\par\r\n";
    // Sizes are converted to match the RTF: \fs32 counts half-points, so 16pt, and \sb120 is 6
    // points, so 8 pixels at 96 dpi.
    std::string Html = "<html><body style=\"font-family:Arial; font-size:12pt\">"
                       "<p align=\"center\"><b><span style=\"font-size:16pt\">Relevé des factures échues</span></b></p>"
                       "<p style=\"margin-top:8px\">Pharmacie du Centre<br>DOUALA – CAMEROUN</p>"
                       "<table border=\"1\" cellspacing=\"0\" cellpadding=\"7\">"
                       "<tr><td width=\"93\"><b>Facture</b></td><td width=\"93\"><b>Date</b></td>"
                       "<td width=\"93\"><b>Échéance</b></td><td width=\"93\" valign=\"middle\"><b>Statut</b></td>"
                       "<td width=\"93\" align=\"right\"><b>Montant</b></td><td width=\"93\" align=\"right\"><b>Reste "
                       "dû</b></td></tr>";
    Rtf += RowDef;
    Rtf += "\\pard\\intbl{\\b Facture}\\cell{\\b Date}\\cell{\\b \\u201\\'c9ch\\'e9ance}\\cell{\\b Statut}\\cell"
           "\\qr{\\b Montant}\\cell\\qr{\\b Reste d\\u251\\'fb}\\cell\\row\r\n";
    static const char* Status[] = {"Payee", "Partielle", "Non payee", "Litige"};
    // Every value derives from N, so each run measures the same text. N = 2 gives FA100002, "Non
    // payee", 1074,50 and a bold red 26,00.
    for (int N = 1; Rtf.size() < TargetBytes; ++N) {
        // Starting at 10 keeps days within 10 to 27 and months within 10 to 12, so two digits come
        // out without zero padding.
        const std::string Day = std::to_string(10 + N % 18);
        const std::string Month = std::to_string(10 + N % 3);
        Rtf += RowDef;
        Rtf += "\\pard\\intbl{\\f1 FA" + std::to_string(100000 + N) + "}\\cell " + Day + "/" + Month + "/2024\\cell " +
               Day + "/" + std::to_string(11 + N % 2) + "/2024\\cell " + Status[N % 4] + "\\cell\\qr " +
               std::to_string(1000 + N * 37 % 90000) + ",50\\cell\\qr" + (N % 4 == 2 ? "{\\cf3\\b " : "{") +
               std::to_string(N * 13 % 5000) + ",00}\\cell\\row\r\n";
        // This row must mirror the RTF one above, or the two loads no longer compare equal
        // content: #c00000 is the 192,0,0 of \cf3, on the same N % 4 == 2 rows.
        Html += "<tr><td><span style=\"font-family:Courier New\">FA" + std::to_string(100000 + N) + "</span></td><td>" +
                Day + "/" + Month + "/2024</td><td>" + Day + "/" + std::to_string(11 + N % 2) + "/2024</td><td>" +
                Status[N % 4] + "</td><td align=\"right\">" + std::to_string(1000 + N * 37 % 90000) +
                ",50</td><td align=\"right\">" + (N % 4 == 2 ? "<b><font color=\"#c00000\">" : "") +
                std::to_string(N * 13 % 5000) + ",00" + (N % 4 == 2 ? "</font></b>" : "") + "</td></tr>\n";
    }
    Rtf += "\\pard\\sb240{\\b Total d\\u251\\'fb : 1 234 567,89 \\u8364\\'80}\\par}";
    Html += "</table><p style=\"margin-top:16px\"><b>Total dû : 1 234 567,89 €</b></p></body></html>";
    // fromStdString decodes UTF-8, so the accented literals above have to be compiled as UTF-8.
    return {Rtf, QString::fromStdString(Html)};
}

struct TContent {
    std::string Rtf;
    QString Html;
    // Held by pointer because a QTextDocument can be neither copied nor moved, while Content()
    // returns this struct by value from its lambda.
    std::unique_ptr<QTextDocument> Loaded = std::make_unique<QTextDocument>();
};

const TContent& Content()
{
    // Built on the first call and shared by all benchmarks. Each benchmark calls Content() before
    // its timed loop, so generating the statement and the first ReadRtf are never counted.
    static const TContent C = [] {
        TContent Made;
        TStatement S = MakeStatement();
        Made.Rtf = std::move(S.Rtf);
        Made.Html = std::move(S.Html);
        ReadRtf(Made.Rtf, Made.Loaded.get());
        return Made;
    }();
    return C;
}

void BM_LoadRtf(benchmark::State& State)
{
    const TContent& C = Content();
    // One document serves all iterations, as in BM_SetHtml, so constructing it stays out of both
    // times.
    QTextDocument Doc;
    for (auto _ : State)
        ReadRtf(C.Rtf, &Doc);
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * C.Rtf.size()));
}
BENCHMARK(BM_LoadRtf)->Unit(benchmark::kMillisecond);

void BM_SetHtml(benchmark::State& State)
{
    const TContent& C = Content();
    QTextDocument Doc;
    for (auto _ : State)
        Doc.setHtml(C.Html);
}
BENCHMARK(BM_SetHtml)->Unit(benchmark::kMillisecond);

void BM_WriteRtf(benchmark::State& State)
{
    // Both writers serialise the same document, the one ReadRtf filled, so a change in the reader
    // can shift these two figures as well.
    const TContent& C = Content();
    for (auto _ : State)
        benchmark::DoNotOptimize(WriteRtf(*C.Loaded));
}
BENCHMARK(BM_WriteRtf)->Unit(benchmark::kMillisecond);

void BM_ToHtml(benchmark::State& State)
{
    const TContent& C = Content();
    for (auto _ : State)
        benchmark::DoNotOptimize(C.Loaded->toHtml());
}
BENCHMARK(BM_ToHtml)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QGuiApplication is constructed, so this has to come
    // first. A value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication Application(argc, argv);
    return BenchSupport::RunBenchmarks(argc, argv, [](const BenchSupport::TRatioReporter& R) {
        const TContent& C = Content();
        std::printf("statement: %zu bytes of RTF, %lld bytes of HTML, %d blocks\n", C.Rtf.size(),
                    static_cast<long long>(C.Html.toUtf8().size()), C.Loaded->blockCount());
        // The names must match the registered functions exactly; otherwise the line says "not
        // measured" instead of giving a ratio.
        R.Ratio("RTF load / setHtml", "BM_LoadRtf", "BM_SetHtml", "1");
        R.Ratio("RTF write / toHtml", "BM_WriteRtf", "BM_ToHtml", "1");
    });
}
