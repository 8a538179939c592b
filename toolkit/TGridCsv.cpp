/*
 * Writes a grid as CSV and gives it a context menu that exports to CSV or to a workbook. A menu
 * choice asks for a file name, runs the matching export and passes the outcome to the reporter.
 * For CSV, GridToCsv walks the cells and CsvField decides for each one between a decimal comma, a
 * guard against formulas and quoting. The workbook branch shares the menu, the suggested name and
 * the reporter, but leaves the writing to ExportGridToXlsx.
 */
#include "toolkit/TGridCsv.h"

#include <fstream>
#include <string_view>

#include <QAction>
#include <QDate>
#include <QMenu>

#include "toolkit/TControls.h"
#include "toolkit/TGridXlsx.h"
#include "toolkit/TSaveDialog.h"
#include "toolkit/TStringGrid.h"

namespace {

// "-1234.50", "0.5": a number written with a decimal point, nothing else.
bool IsPointDecimal(const std::string& Cell)
{
    // A minus counts as a sign only when something follows it, so "-" alone fails in the loop.
    // "12.5" passes; "12", ".5", "12." and "1.2.3" do not.
    size_t I = Cell.size() > 1 && Cell[0] == '-' ? 1 : 0;
    size_t Digits = 0;
    size_t Points = 0;
    for (; I < Cell.size(); ++I) {
        if (Cell[I] >= '0' && Cell[I] <= '9')
            ++Digits;
        else if (Cell[I] == '.' && Digits > 0 && Points == 0)
            ++Points;
        else
            return false;
    }
    // An empty cell has no point, so the first test fails and back() is not called on an empty
    // string.
    return Points == 1 && Cell.back() != '.';
}

// "-12", "1975355,00", "-0.5": what a spreadsheet reads as a number, never as a formula.
bool IsPlainNumber(const std::string& Cell)
{
    size_t I = Cell.size() > 1 && Cell[0] == '-' ? 1 : 0;
    size_t Digits = 0;
    bool Separator = false;
    // Starts true so that whole numbers pass; a separator clears it until a digit follows, which
    // rejects "12,".
    bool DigitAfter = true;
    for (; I < Cell.size(); ++I) {
        if (Cell[I] >= '0' && Cell[I] <= '9') {
            ++Digits;
            DigitAfter = true;
        } else if ((Cell[I] == '.' || Cell[I] == ',') && Digits > 0 && !Separator) {
            Separator = true;
            DigitAfter = false;
        } else
            return false;
    }
    // The digit count rejects an empty cell and a lone "-", which would otherwise go through.
    return Digits > 0 && DigitAfter;
}

// The characters with which a spreadsheet begins a formula (or a DDE call).
bool StartsLikeAFormula(const std::string& Cell)
{
    return !Cell.empty() && std::string_view("=+-@\t\r").find(Cell[0]) != std::string_view::npos;
}

void ExportFromMenu(TStringGrid* Grid, const TCsvSuggestedName& SuggestedName, const TCsvExportReporter& Reporter)
{
    TSaveDialog Dialog(Grid);
    Dialog.Filter = "Fichier CSV|*.csv";
    Dialog.DefaultExt = "csv";
    Dialog.SuggestedName = SuggestedName ? SuggestedName() : CsvExportName("Export");
    // On cancel nothing is written and Reporter is not called; after a failed write it is called,
    // with false.
    if (!Dialog.Execute())
        return;
    const bool Written = ExportGridToCsv(*Grid, Dialog.FileName);
    if (Reporter)
        Reporter(Dialog.FileName, Written);
}

void ExportXlsxFromMenu(TStringGrid* Grid, const TCsvSuggestedName& SuggestedName, const TCsvExportReporter& Reporter,
                        const TXlsxKinds& Kinds)
{
    TSaveDialog Dialog(Grid);
    Dialog.Filter = "Classeur (tableur)|*.xlsx";
    Dialog.DefaultExt = "xlsx";
    Dialog.SuggestedName = XlsxExportName(SuggestedName ? SuggestedName() : CsvExportName("Export"));
    if (!Dialog.Execute())
        return;
    const bool Written = ExportGridToXlsx(*Grid, Kinds, Dialog.FileName);
    if (Reporter)
        Reporter(Dialog.FileName, Written);
}

} // namespace

std::string CsvField(const std::string& Cell)
{
    // Returns early because the result holds only digits, a comma and perhaps a minus: nothing
    // that needs the guard or quotes.
    if (IsPointDecimal(Cell)) {
        std::string Comma = Cell;
        Comma[Comma.find('.')] = ',';
        return Comma;
    }
    // Opened as text, not run: the apostrophe is the usual guard against formulas in files
    // made from outside data (a note typed by anyone).
    std::string Text = StartsLikeAFormula(Cell) && !IsPlainNumber(Cell) ? "'" + Cell : Cell;
    if (Text.find_first_of(";\"\r\n") == std::string::npos)
        return Text;
    std::string Quoted = "\"";
    // Quotes inside are doubled, so a"b comes out as "a""b".
    for (const char C : Text) {
        if (C == '"')
            Quoted += '"';
        Quoted += C;
    }
    return Quoted + '"';
}

std::string GridToCsv(const TStringGrid& Grid)
{
    // The byte-order mark tells the spreadsheet that the bytes are UTF-8; without it accented
    // letters may be read in another encoding.
    std::string Out = "\xEF\xBB\xBF";
    for (int R = 0; R < Grid.RowCount(); ++R) {
        for (int C = Grid.FixedCols(); C < Grid.ColCount(); ++C) {
            // The separator goes before every field but the first, and empty cells still get
            // theirs, so columns stay aligned. With 1 fixed column out of 4, a row has 3 fields
            // and 2 separators.
            if (C > Grid.FixedCols())
                Out += ';';
            Out += CsvField(Grid.Cells(C, R));
        }
        Out += "\r\n";
    }
    return Out;
}

bool ExportGridToCsv(const TStringGrid& Grid, const std::string& FileName)
{
    // Binary mode keeps the CR LF of GridToCsv from becoming CR CR LF on Windows. Opening empties
    // an existing file at once, so its old content is lost even if the write then fails.
    std::ofstream File(FileName, std::ios::binary | std::ios::trunc);
    File << GridToCsv(Grid);
    // Closed before the state is read, so that an error in flushing the last buffered bytes also
    // gives false. A failed open leaves the stream in error and ends the same way.
    File.close();
    return static_cast<bool>(File);
}

std::string CsvExportName(const std::string& What)
{
    std::string Name;
    for (const char C : What) {
        // Where char is signed, the bytes of accented letters are negative and would count as
        // below 32; as unsigned they are kept, and only real control characters become "_".
        const unsigned char Byte = static_cast<unsigned char>(C);
        Name += Byte < 32 || std::string_view("/\\:*?\"<>|").find(C) != std::string_view::npos ? '_' : C;
    }
    return Name + "_" + FromQString(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))) + ".csv";
}

// Call it once per grid: each call adds another connection, and each connection opens its own
// menu.
void InstallCsvExport(TStringGrid* Grid, TCsvSuggestedName SuggestedName, TCsvExportReporter Reporter, TXlsxKinds Kinds)
{
    // Without this policy Qt does not emit customContextMenuRequested.
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(Grid, &QWidget::customContextMenuRequested, Grid,
                     [Grid, SuggestedName = std::move(SuggestedName), Reporter = std::move(Reporter),
                      Kinds = std::move(Kinds)](const QPoint& Pos) {
                         QMenu Menu(Grid);
                         const QAction* Csv = Menu.addAction(QStringLiteral("Exporter en CSV\u2026"));
                         const QAction* Xlsx = Menu.addAction(ToQString(kXlsxExportCaption));
                         // Pos is relative to the viewport, not to the grid's frame, hence the
                         // mapping through it. exec returns null when the menu is dismissed, which
                         // matches neither action.
                         const QAction* Chosen = Menu.exec(Grid->viewport()->mapToGlobal(Pos));
                         if (Chosen == Csv)
                             ExportFromMenu(Grid, SuggestedName, Reporter);
                         else if (Chosen == Xlsx)
                             ExportXlsxFromMenu(Grid, SuggestedName, Reporter, Kinds);
                     });
}
