#include "toolkit/TGridCsv.h"

#include <fstream>

#include <QAction>
#include <QDate>
#include <QMenu>

#include "toolkit/TControls.h"
#include "toolkit/TSaveDialog.h"
#include "toolkit/TStringGrid.h"

namespace {

TCsvExportReporter& Reporter()
{
    static TCsvExportReporter Instance;
    return Instance;
}

// "-1234.50", "0.5": a number written with a decimal point, nothing else.
bool IsPointDecimal(const std::string& Cell)
{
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
    return Points == 1 && Cell.back() != '.';
}

void ExportFromMenu(TStringGrid* Grid)
{
    TSaveDialog Dialog(Grid);
    Dialog.Filter = "Fichier CSV|*.csv";
    Dialog.DefaultExt = "csv";
    Dialog.SuggestedName =
        "Export_" + FromQString(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))) + ".csv";
    if (!Dialog.Execute())
        return;
    const bool Written = ExportGridToCsv(*Grid, Dialog.FileName);
    if (Reporter())
        Reporter()(Dialog.FileName, Written);
}

} // namespace

std::string CsvField(const std::string& Cell)
{
    if (IsPointDecimal(Cell)) {
        std::string Comma = Cell;
        Comma[Comma.find('.')] = ',';
        return Comma;
    }
    if (Cell.find_first_of(";\"\r\n") == std::string::npos)
        return Cell;
    std::string Quoted = "\"";
    for (const char C : Cell) {
        if (C == '"')
            Quoted += '"';
        Quoted += C;
    }
    return Quoted + '"';
}

std::string GridToCsv(const TStringGrid& Grid)
{
    std::string Out = "\xEF\xBB\xBF";
    for (int R = 0; R < Grid.RowCount(); ++R) {
        for (int C = Grid.FixedCols(); C < Grid.ColCount(); ++C) {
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
    std::ofstream File(FileName, std::ios::binary | std::ios::trunc);
    File << GridToCsv(Grid);
    File.close();
    return static_cast<bool>(File);
}

void InstallCsvExport(TStringGrid* Grid)
{
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(Grid, &QWidget::customContextMenuRequested, Grid, [Grid](const QPoint& Pos) {
        QMenu Menu(Grid);
        const QAction* Export = Menu.addAction(QStringLiteral("Exporter en CSV\u2026"));
        if (Menu.exec(Grid->viewport()->mapToGlobal(Pos)) == Export)
            ExportFromMenu(Grid);
    });
}

void SetCsvExportReporter(TCsvExportReporter NewReporter) { Reporter() = std::move(NewReporter); }
