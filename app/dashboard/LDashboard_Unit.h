#pragma once
// The "Tableau de bord" window: the figures of the customer table the main window holds
// (total owed, customers in credit, the totals by country and by city as a bar chart, the
// twenty largest debtors) and the aging of what remains due. The aging of every customer
// comes from the accounting server's ANTERIORITE read when the server names it in its
// EXTENSIONS answer; from a server without it, the aging shown is the selected customer's
// only, from its invoice table, and the window says so.
//
// The window reads the main window's grids (ClientsGrid, FacturesGrid) and never changes
// them, except that a double-click on a customer selects it there. It works its figures out
// again once per pass of the event loop after the main window tells it a table changed.
// Owned by the main window (Qt parent); closing it only hides it.
//
// Split by concern: LDashboard_Unit.cpp (layout, figures, aging), LDashboard_Unit_export.cpp
// (CSV and PDF).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/LClientSession_Unit.h"
#include "session/LDashboardFigures_Unit.h"
#include "toolkit/TControls.h"
#include "toolkit/TGridXlsx.h"
#include "wire/lProtocol_Unit.h"

class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QPainter;
class QRectF;
class QTimer;
class TMyStringGrid;
class TStatusLine;
class TStringGrid;

class TDashboard_Form final : public TForm {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDashboard_Form)
public:
    // Reads the core's tables and follows what it tells; Parent: the main window.
    TDashboard_Form(TClientSession& Session, QWidget* Parent);
    ~TDashboard_Form() override;

    // Shows the window, works the figures out at once and asks the aging of every customer
    // when the server speaks it ("Tableau de bord" in the main window's menu).
    void Open();
    // Works the figures out from the core's tables now.
    void Recompute();

    // What is shown, for the tests and the exports.
    const Dashboard::TFigures& Figures() const { return fFigures; }
    // True once the server's aging of every customer is shown; false while the selected
    // customer's own is.
    bool AgingOfEveryCustomer() const { return fServerAging.has_value(); }
    // Day the aging from invoices counts from (today unless set; tests fix it).
    std::optional<Wire::TDate> Today;

    // Has the main window select the customer of that row of the grid and come forward.
    void SelectCustomerOfRow(TMyStringGrid& Grid, int Row);
    void Debiteurs_StringGridDblClick(QObject* Sender);
    void Anteriorite_StringGridDblClick(QObject* Sender);
    void EnRetard_CheckBoxClick();
    void Regroupement_ComboChange();
    void Actualiser_ButtonClick();
    void ExporterCsv_ButtonClick();
    void ExporterXlsx_ButtonClick();
    void ExporterPdf_ButtonClick();

    // The aging table as shown (filter and sort), as CSV in the program's export format.
    bool ExportCsv(const std::string& FileName) const;
    // The same table as a workbook, amounts as numbers ("Exporter vers le tableur (.xlsx)").
    bool ExportXlsx(const std::string& FileName) const;
    // An A4 PDF: the figures, both charts (by country and by city), the debtors and the
    // aging table as shown. False (reported on the status line) when it cannot be written.
    bool ExportPdf(const std::string& FileName);

    TButton* Actualiser_Button = nullptr;
    TButton* ExporterCsv_Button = nullptr;
    TButton* ExporterXlsx_Button = nullptr;
    TButton* ExporterPdf_Button = nullptr;
    TLabel* TotalDu_Label = nullptr;
    TLabel* Crediteurs_Label = nullptr;
    TLabel* Clients_Label = nullptr;
    QComboBox* Regroupement_Combo = nullptr;
    QChartView* Chart_View = nullptr;
    TStringGrid* Debiteurs_StringGrid = nullptr;
    TStringGrid* Anteriorite_StringGrid = nullptr;
    TLabel* AnterioriteSource_Label = nullptr;
    QCheckBox* EnRetard_CheckBox = nullptr;
    TStatusLine* Status_Line = nullptr;
    std::unique_ptr<TMyStringGrid> DebiteursGrid;
    std::unique_ptr<TMyStringGrid> AnterioriteGrid;

    // The texts of the aging source line.
    static constexpr const char* kAgingAsked = "Antériorité de tous les clients demandée au serveur Compta…";
    static constexpr const char* kAgingFromServer = "Antériorité de tous les clients, par le serveur Compta";
    static constexpr const char* kAgingOfSelected =
        "Antériorité du client sélectionné seulement, d'après ses factures : le serveur Compta ne donne pas "
        "celle de tous les clients (échéance comptée à 30 jours)";
    static constexpr const char* kAgingEstimated = " ; reste des factures partiellement payées estimé";

private:
    void CreateControls();
    void ShowChart(QChart& Chart, bool ByCity) const;
    void ShowDebtors();
    // Fills the aging table from the server's rows, or from the selected customer's invoices.
    void ShowAging();
    void AskAging();
    // Draws the chart of that grouping into Target on Painter (the PDF).
    void RenderChart(QPainter& Painter, const QRectF& Target, bool ByCity);

    // A table of the core changed (a reply was read): the figures are worked out again at the
    // next pass of the event loop, while the window is shown; a new customer table asks the
    // aging again.
    void SessionChanged(const TClientSession::TEvent& Event);
    // The core read the server's aging (Unreadable: it could not).
    void ReceiveAging(bool Unreadable);

    TClientSession& fSession;
    uint64_t fListener = 0;
    QTimer* fRecomputeTimer = nullptr;
    bool fAgingAsked = false;
    Dashboard::TFigures fFigures;
    std::optional<std::vector<Dashboard::TAgingRow>> fServerAging;
    std::vector<Dashboard::TAgingRow> fShownAging;
};

// The aging table's columns typed for a workbook: the amounts after the code and the name.
TXlsxKinds AgingKinds(const TStringGrid& Grid);
