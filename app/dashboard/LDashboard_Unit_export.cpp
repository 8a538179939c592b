// The "Tableau de bord" window's exports: the aging table as CSV (the program's CSV format),
// and everything shown as an A4 PDF with both charts.
#include <algorithm>

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "app/dashboard/LDashboard_Unit.h"
#include "base/ltrace_unit.h"
#include "grid/LMyStringGrid_Unit.h"
#include "text/LDisplayText_unit.h"
#include "toolkit/TGridCsv.h"
#include "toolkit/TSaveDialog.h"
#include "toolkit/TStatusLine.h"
#include "toolkit/TStringGrid.h"

namespace {

// The PDF is drawn in points (1/72 inch) on A4 with 15 mm margins.
constexpr int kPointsPerInch = 72;
constexpr double kMarginMm = 15.0;
constexpr double kLine = 13.0;           // height of a table row, in points
constexpr double kCountryChartH = 220.0; // heights of the charts, in points: a bar per country,
constexpr double kCityChartH = 380.0;    // and more of them per city

// Draws the table of Grid (titles and rows as shown) from Top, going on to new pages; the
// columns share Width in proportion to Weights, amounts (FirstAmountCol to LastAmountCol)
// against the right edge. Gives the height reached on the last page.
double DrawTable(QPdfWriter& Writer, QPainter& Painter, const TMyStringGrid& Grid, double Top, double Width,
                 double PageHeight, const std::vector<double>& Weights, int FirstAmountCol, int LastAmountCol)
{
    double Sum = 0;
    for (const double W : Weights)
        Sum += W;
    const int Cols = Grid.GetColCount();
    const QFont Body = Painter.font();
    auto DrawRow = [&](int Row, double Y, bool Title) {
        double X = 0;
        QFont Font = Body;
        if (Title) {
            Font.setBold(true);
            Font.setPointSizeF(Body.pointSizeF() - 1);
        }
        Painter.setFont(Font);
        const QFontMetricsF Metrics(Font, Painter.device());
        for (int Col = Grid.GetFixedCols(); Col < Cols; ++Col) {
            const double W = Width * Weights[std::size_t(Col - Grid.GetFixedCols())] / Sum;
            const bool Amount = Col >= FirstAmountCol && Col <= LastAmountCol;
            const std::string Text = Title ? Grid.GetCell(Col, Row) : Grid.GetDisplayText(Col, Row);
            // What does not fit its column ends in an ellipsis rather than running into the next.
            Painter.drawText(QRectF(X + 2, Y, W - 4, kLine),
                             int(Amount ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                             Metrics.elidedText(ToQString(Text), Qt::ElideRight, W - 4));
            X += W;
        }
        Painter.drawLine(QPointF(0, Y + kLine), QPointF(Width, Y + kLine));
    };
    double Y = Top;
    DrawRow(0, Y, true);
    Y += kLine;
    for (int Row = Grid.GetFixedRows(); Row < Grid.GetRowCount(); ++Row) {
        if (Y + kLine > PageHeight) {
            Writer.newPage();
            Y = 0;
            DrawRow(0, Y, true);
            Y += kLine;
        }
        DrawRow(Row, Y, false);
        Y += kLine;
    }
    return Y;
}

} // namespace

bool TDashboard_Form::ExportCsv(const std::string& FileName) const
{
    return ExportGridToCsv(*Anteriorite_StringGrid, FileName);
}

TXlsxKinds AgingKinds(const TStringGrid& Grid)
{
    // Every column after the customer's code and name is an amount.
    TXlsxKinds Kinds;
    for (int Col = Grid.FixedCols() + 2; Col < Grid.ColCount(); ++Col)
        Kinds[Grid.Cells(Col, 0)] = TXlsxKind::Amount;
    return Kinds;
}

bool TDashboard_Form::ExportXlsx(const std::string& FileName) const
{
    return ExportGridToXlsx(*Anteriorite_StringGrid, AgingKinds(*Anteriorite_StringGrid), FileName);
}

void TDashboard_Form::ExporterXlsx_ButtonClick()
{
    TSaveDialog Dialog(this);
    Dialog.Filter = "Classeur (tableur)|*.xlsx";
    Dialog.DefaultExt = "xlsx";
    Dialog.SuggestedName = XlsxExportName(CsvExportName("Anteriorite"));
    if (!Dialog.Execute())
        return;
    Status_Line->ShowMessage(ExportXlsx(Dialog.FileName) ? "Antériorité exportée vers le tableur : " + Dialog.FileName
                                                         : "Impossible d'écrire " + Dialog.FileName);
}

void TDashboard_Form::ExporterCsv_ButtonClick()
{
    TSaveDialog Dialog(this);
    Dialog.Filter = "Fichier CSV|*.csv";
    Dialog.DefaultExt = "csv";
    Dialog.SuggestedName = CsvExportName("Anteriorite");
    if (!Dialog.Execute())
        return;
    Status_Line->ShowMessage(ExportCsv(Dialog.FileName) ? "Antériorité exportée en CSV : " + Dialog.FileName
                                                        : "Impossible d'écrire " + Dialog.FileName);
}

void TDashboard_Form::RenderChart(QPainter& Painter, const QRectF& Target, bool ByCity)
{
    // A chart of its own, laid out at the target's size (in points), so that its texts keep
    // their size on the page whatever the window's chart looks like.
    QGraphicsScene Scene;
    auto* Chart = new QChart;
    Scene.addItem(Chart);
    ShowChart(*Chart, ByCity);
    Chart->resize(Target.size());
    // The chart's layout is done on a posted request: done now, before it is drawn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    Scene.render(&Painter, Target, QRectF(QPointF(0, 0), Target.size()));
}

bool TDashboard_Form::ExportPdf(const std::string& FileName)
{
    QFile::remove(ToQString(FileName));
    {
        QPdfWriter Writer(ToQString(FileName));
        Writer.setResolution(kPointsPerInch);
        Writer.setPageSize(QPageSize(QPageSize::A4));
        Writer.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
        Writer.setTitle(QStringLiteral("Tableau de bord"));
        QPainter Painter;
        if (Painter.begin(&Writer)) {
            const QRectF Page = Writer.pageLayout().paintRect(QPageLayout::Point);
            const double Width = Page.width();
            const double Height = Page.height();
            QFont Font(QStringLiteral("Sans Serif"), 8);
            QFont TitleFont = Font;
            TitleFont.setPointSize(16);
            TitleFont.setBold(true);
            Painter.setFont(TitleFont);
            double Y = 0;
            Painter.drawText(QRectF(0, Y, Width, 24), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("Tableau de bord du ") +
                                 QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
            Y += 28;
            Painter.setFont(Font);
            for (const TLabel* Line : {TotalDu_Label, Crediteurs_Label, Clients_Label}) {
                Painter.drawText(QRectF(0, Y, Width, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                                 ToQString(Line->Caption()));
                Y += kLine;
            }
            Y += 6;
            RenderChart(Painter, QRectF(0, Y, Width, kCountryChartH), false);
            Y += kCountryChartH + 6;
            RenderChart(Painter, QRectF(0, Y, Width, std::min(kCityChartH, Height - Y)), true);
            Writer.newPage();
            Painter.setFont(Font);
            QFont Heading = Font;
            Heading.setBold(true);
            Heading.setPointSize(11);
            Painter.setFont(Heading);
            Painter.drawText(QRectF(0, 0, Width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("Les vingt plus gros débiteurs"));
            Painter.setFont(Font);
            Y = DrawTable(Writer, Painter, *DebiteursGrid, 20, Width, Height, {1, 4, 2.2, 2.5, 2.5}, 3, 3);
            Y += 16;
            if (Y + 4 * kLine > Height) {
                Writer.newPage();
                Y = 0;
            }
            Painter.setFont(Heading);
            Painter.drawText(QRectF(0, Y, Width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("Antériorité du reste dû"));
            Painter.setFont(Font);
            Painter.drawText(QRectF(0, Y + 18, Width, 2 * kLine), Qt::AlignLeft | Qt::TextWordWrap,
                             ToQString(AnterioriteSource_Label->Caption() +
                                       (EnRetard_CheckBox->isChecked() ? " (en retard seulement)" : "")));
            DrawTable(Writer, Painter, *AnterioriteGrid, Y + 18 + 2 * kLine + 4, Width, Height,
                      {0.9, 2.2, 1.9, 1.9, 1.9, 1.9, 2.2, 1.9}, 3, 8);
            Painter.end();
        }
    }
    const QFileInfo Written(ToQString(FileName));
    if (!Written.exists() || Written.size() == 0) {
        Messenger.Error("TDashboard_Form.ExportPdf: impossible d'ecrire le fichier", FileName);
        Status_Line->ShowMessage("Impossible d'enregistrer " + FileName);
        return false;
    }
    Status_Line->ShowMessage("Tableau de bord enregistré en PDF : " + FileName, 10000);
    return true;
}

void TDashboard_Form::ExporterPdf_ButtonClick()
{
    TSaveDialog Dialog(this);
    Dialog.Filter = "Fichier PDF|*.pdf";
    Dialog.DefaultExt = "pdf";
    Dialog.SuggestedName =
        "Tableau_de_bord_" + FromQString(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))) + ".pdf";
    if (Dialog.Execute())
        ExportPdf(Dialog.FileName);
}
