// The "Tableau de bord" window: layout, the figures from the main window's tables, the chart,
// the debtors and the aging.
#include "app/dashboard/LDashboard_Unit.h"

#include <algorithm>

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include "base/ltrace_unit.h"
#include "grid/LMyStringGrid_Unit.h"
#include "text/LDisplayText_unit.h"
#include "toolkit/TGridCsv.h"
#include "toolkit/TKeyboard.h"
#include "toolkit/TStatusLine.h"
#include "toolkit/TStringGrid.h"

using namespace Dashboard;

namespace {

// In the order of the main window's customer table.
const std::string kDebtorTitles = "Client;Societe;Total Du;Ville;Pays";
// Eight titles for the eight fields ShowAging writes per row: code, name, Buckets[0] to
// Buckets[4], total. The order must stay the same in both places. SelectCustomerOfRow finds the
// code by the title "Client", and AgingKinds uses the amount titles as keys.
const std::string kAgingTitles =
    "Client;Societe;Non échu;1 à 30 jours;31 à 60 jours;61 à 90 jours;Plus de 90 jours;Total";
// Data columns, without the fixed column at the left. Each count must equal the number of titles
// and of fields added per row, because a payload carries no row marks of its own.
constexpr int kDebtorCols = 5;
constexpr int kAgingCols = 8;
// Cities beyond these are summed in one bar, so that the chart stays readable.
constexpr std::size_t kChartCities = 12;

// Display form of an amount, given to the amount columns by MakeGrid. The payloads themselves
// carry the plain text that Amount makes.
std::string Grouped(const std::string& Amount) { return FormatAmount(Amount); }

std::string Amount(std::int64_t Cents) { return Wire::CentsText(Cents); }

// The chart's unit: amounts of several hundred millions read better so.
double Millions(std::int64_t Cents) { return double(Cents) / 1e8; }

// Sets up a read-only grid selected by whole rows and returns the wrapper that fills it. The
// amount columns are counted with the fixed column as 0, so the first data column is 1 and both
// bounds are included.
std::unique_ptr<TMyStringGrid> MakeGrid(TStringGrid* Grid, int DataCols, const std::string& Titles, int FirstAmountCol,
                                        int LastAmountCol)
{
    Grid->SetFixedCols(1);
    Grid->SetFixedRows(1);
    // The mask is applied last, so goEditing is off whatever options the grid had before.
    Grid->SetOptions((Grid->Options() | goRowSelect | goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine |
                      goSmoothScroll | goColSizing) &
                     ~goEditing);
    auto Wrapper = std::make_unique<TMyStringGrid>(Grid, nullptr);
    // One more than the data for the fixed column: 5 debtor columns make a grid of 6.
    Wrapper->SetColCount(DataCols + 1);
    Wrapper->setTitles(Titles);
    for (int Col = FirstAmountCol; Col <= LastAmountCol; ++Col)
        Wrapper->SetColDisplay(Col, &Grouped, true);
    Wrapper->FixedCellColor = 0x8000;
    return Wrapper;
}

// Appends the fields of one grid row to a table payload.
void AddFields(std::string& Out, std::initializer_list<std::string_view> Fields)
{
    for (const std::string_view Field : Fields) {
        // Fields and rows are parted by the same semicolon, so two debtor rows become ten fields
        // in one flat list. Testing Out rather than the position in Fields also puts the separator
        // between one row and the next. It relies on the very first field, a customer code, having
        // text.
        if (!Out.empty())
            Out += ';';
        Out += Field;
    }
}

// A table payload loaded whole; an empty one leaves no row of old data.
void Load(TMyStringGrid& Grid, const std::string& Payload, int DataCols)
{
    // With nothing to show, one row of empty fields is loaded: for 5 columns, four semicolons.
    // SelectCustomerOfRow ignores such a row because its code is empty.
    if (Payload.empty())
        Grid.LoadLinesFromString(std::string(std::size_t(DataCols - 1), ';'), ';');
    else
        Grid.LoadLinesFromString(Payload, ';');
    Grid.AdjustColWidths();
    Grid.Refresh();
}

Wire::TDate CurrentDate()
{
    const QDate Now = QDate::currentDate();
    return {Now.day(), Now.month(), Now.year()};
}

} // namespace

TDashboard_Form::TDashboard_Form(TClientSession& Session, QWidget* Parent) : TForm(Parent), fSession(Session)
{
    // The callback holds this, so the number returned is kept for the destructor to end the
    // listening.
    fListener = fSession.Listen([this](const TClientSession::TEvent& Event) { SessionChanged(Event); });
    SetCaption("Tableau de bord");
    MakeChildWindow(this);
    CreateControls();
    fRecomputeTimer = new QTimer(this);
    fRecomputeTimer->setSingleShot(true);
    // A single shot of 0 ms fires when control is back in the event loop. Several replies read in
    // one go restart the same timer and cost one Recompute instead of one each.
    fRecomputeTimer->setInterval(0);
    connect(fRecomputeTimer, &QTimer::timeout, this, [this] { Recompute(); });
}

// Without this the session would go on calling a window that is gone. It also means the session
// must outlive the window.
TDashboard_Form::~TDashboard_Form() { fSession.StopListening(fListener); }

// Builds the widgets from top to bottom, then wraps the grids, loads them empty, and connects the
// signals last. The later steps use pointers set by the earlier ones, so the order matters.
void TDashboard_Form::CreateControls()
{
    auto* Layout = new QVBoxLayout(this);

    auto* Banner = new QHBoxLayout;
    Actualiser_Button = new TButton(this, "&Actualiser", 0, 0, 100, 26);
    ExporterCsv_Button = new TButton(this, "Exporter en &CSV…", 0, 0, 140, 26);
    ExporterXlsx_Button = new TButton(this, "Exporter vers le &tableur (.xlsx)", 0, 0, 220, 26);
    ExporterPdf_Button = new TButton(this, "Enregistrer en &PDF…", 0, 0, 160, 26);
    TotalDu_Label = new TLabel(this, "", 0, 0);
    Crediteurs_Label = new TLabel(this, "", 0, 0);
    Clients_Label = new TLabel(this, "", 0, 0);
    QFont Bold = TotalDu_Label->font();
    Bold.setBold(true);
    TotalDu_Label->setFont(Bold);
    Banner->addWidget(TotalDu_Label);
    Banner->addSpacing(24);
    Banner->addWidget(Crediteurs_Label);
    Banner->addSpacing(24);
    Banner->addWidget(Clients_Label);
    Banner->addStretch(1);
    Banner->addWidget(Actualiser_Button);
    Banner->addWidget(ExporterCsv_Button);
    Banner->addWidget(ExporterXlsx_Button);
    Banner->addWidget(ExporterPdf_Button);
    Layout->addLayout(Banner);

    // The figures above, the aging below; the user moves the line between them.
    auto* Halves = new QSplitter(Qt::Vertical, this);
    auto* Top = new QSplitter(Qt::Horizontal, Halves);
    auto* ChartBox = new QWidget(Top);
    auto* ChartLayout = new QVBoxLayout(ChartBox);
    ChartLayout->setContentsMargins(0, 0, 0, 0);
    Regroupement_Combo = new QComboBox(ChartBox);
    Regroupement_Combo->addItems({QStringLiteral("Total dû par pays"), QStringLiteral("Total dû par ville")});
    // This one chart stays in the view; ShowChart empties and refills it rather than putting
    // another in its place.
    Chart_View = new QChartView(new QChart, ChartBox);
    Chart_View->setRenderHint(QPainter::Antialiasing);
    // Room for a readable name beside each of the city chart's bars.
    Chart_View->setMinimumSize(420, 330);
    ChartLayout->addWidget(Regroupement_Combo);
    ChartLayout->addWidget(Chart_View, 1);

    auto* DebtorsBox = new QWidget(Top);
    auto* DebtorsLayout = new QVBoxLayout(DebtorsBox);
    DebtorsLayout->setContentsMargins(0, 0, 0, 0);
    DebtorsLayout->addWidget(
        new TLabel(DebtorsBox, "Les vingt plus gros débiteurs (double-clic : ouvrir le client)", 0, 0));
    Debiteurs_StringGrid = new TStringGrid(DebtorsBox);
    DebtorsLayout->addWidget(Debiteurs_StringGrid, 1);
    Top->addWidget(ChartBox);
    Top->addWidget(DebtorsBox);
    Top->setStretchFactor(0, 1);
    Top->setStretchFactor(1, 1);

    auto* AgingBox = new QWidget(Halves);
    auto* AgingLayout = new QVBoxLayout(AgingBox);
    AgingLayout->setContentsMargins(0, 0, 0, 0);
    auto* AgingBar = new QHBoxLayout;
    auto* AgingTitle = new TLabel(AgingBox, "Antériorité du reste dû", 0, 0);
    AgingTitle->setFont(Bold);
    EnRetard_CheckBox = new QCheckBox(QStringLiteral("en retard seulement"), AgingBox);
    AgingBar->addWidget(AgingTitle);
    AgingBar->addStretch(1);
    AgingBar->addWidget(EnRetard_CheckBox);
    AgingLayout->addLayout(AgingBar);
    // Where the aging comes from, on a line of its own: the text for a server without the
    // read is long.
    AnterioriteSource_Label = new TLabel(AgingBox, "", 0, 0);
    AnterioriteSource_Label->setWordWrap(true);
    AgingLayout->addWidget(AnterioriteSource_Label);
    Anteriorite_StringGrid = new TStringGrid(AgingBox);
    AgingLayout->addWidget(Anteriorite_StringGrid, 1);
    // The order of these two calls puts the figures above the aging.
    Halves->addWidget(Top);
    Halves->addWidget(AgingBox);
    Halves->setStretchFactor(0, 1);
    Halves->setStretchFactor(1, 1);
    Layout->addWidget(Halves, 1);

    Status_Line = new TStatusLine(this);
    Layout->addWidget(Status_Line);

    // The double-click handlers are set before the wrappers, which call them for data cells only.
    Debiteurs_StringGrid->OnDblClick = [this](QObject* Sender) { Debiteurs_StringGridDblClick(Sender); };
    Anteriorite_StringGrid->OnDblClick = [this](QObject* Sender) { Anteriorite_StringGridDblClick(Sender); };
    DebiteursGrid = MakeGrid(Debiteurs_StringGrid, kDebtorCols, kDebtorTitles, 3, 3);
    // Every column in view, however narrow the window: the country takes what is left.
    DebiteursGrid->LastColTakesRest = true;
    // Columns 3 to 8 run from "Non échu" to "Total"; 1 and 2 are the code and the name.
    AnterioriteGrid = MakeGrid(Anteriorite_StringGrid, kAgingCols, kAgingTitles, 3, kAgingCols);
    Load(*DebiteursGrid, {}, kDebtorCols);
    Load(*AnterioriteGrid, {}, kAgingCols);
    // Shared by both grids and both formats; the extension of the written file picks the wording.
    const auto Report = [this](const std::string& FileName, bool Written) {
        Status_Line->ShowMessage(
            Written ? (FileName.ends_with(".xlsx") ? "Exporté vers le tableur : " : "Exporté en CSV : ") + FileName
                    : "Impossible d'écrire " + FileName);
    };
    InstallCsvExport(Debiteurs_StringGrid, [] { return CsvExportName("Debiteurs"); }, Report,
                     {{"Total Du", TXlsxKind::Amount}});
    // AgingKinds reads the titles from row 0 of the grid, so this must come after MakeGrid has set
    // them.
    InstallCsvExport(
        Anteriorite_StringGrid, [] { return CsvExportName("Anteriorite"); }, Report,
        AgingKinds(*Anteriorite_StringGrid));

    connect(Actualiser_Button, &QPushButton::clicked, this, [this] { Actualiser_ButtonClick(); });
    connect(ExporterCsv_Button, &QPushButton::clicked, this, [this] { ExporterCsv_ButtonClick(); });
    connect(ExporterXlsx_Button, &QPushButton::clicked, this, [this] { ExporterXlsx_ButtonClick(); });
    connect(ExporterPdf_Button, &QPushButton::clicked, this, [this] { ExporterPdf_ButtonClick(); });
    connect(EnRetard_CheckBox, &QCheckBox::toggled, this, [this] { EnRetard_CheckBoxClick(); });
    // Connected after addItems, which already moves the index from -1 to 0. Connected earlier, the
    // handler would draw the chart while the window is still being built.
    connect(Regroupement_Combo, &QComboBox::currentIndexChanged, this, [this] { Regroupement_ComboChange(); });
    resize(1180, 780);
}

void TDashboard_Form::Open()
{
    show();
    raise();
    activateWindow();
    // Opening starts without any server aging, unlike Actualiser, which leaves the old rows in
    // view. Recompute therefore first shows the selected customer's aging, then AskAging replaces
    // it with the waiting text if the server speaks the extension.
    fServerAging.reset();
    fAgingAsked = false;
    Recompute();
    AskAging();
}

// Sends the request and returns; the answer comes back through SessionChanged to ReceiveAging.
// Without the extension nothing is sent and ShowAging falls back to the selected customer.
void TDashboard_Form::AskAging()
{
    if (!fSession.Speaks(Protocol::kExtensionAging)) {
        // A server that no longer speaks it (restarted without it): its old aging goes.
        fAgingAsked = false;
        if (fServerAging) {
            fServerAging.reset();
            ShowAging();
        }
        return;
    }
    // The aging shown stays until the new one comes.
    fAgingAsked = !fServerAging;
    // With no server rows to keep, the table is emptied and the source line says that the aging
    // was asked for.
    if (fAgingAsked)
        ShowAging();
    fSession.Send(Protocol::TCommandId::Anteriorite, "");
}

void TDashboard_Form::SessionChanged(const TClientSession::TEvent& Event)
{
    if (Event.Kind != TClientSession::TEvent::TKind::Reply || !Event.Command)
        return;
    using enum Protocol::TCommandId;
    // The aging is taken in even while the window is hidden. The other replies are dropped then,
    // since Open works the figures out afresh.
    if (*Event.Command == Anteriorite) {
        ReceiveAging(Event.Unreadable);
        return;
    }
    if (!isVisible())
        return;
    switch (*Event.Command) {
    // A new customer table, or the server's extensions known at last: the aging is asked anew.
    case GrilleClients: AskAging(); break;
    case Extensions:
        // If the window was opened before the extensions were known, AskAging sent nothing; this
        // is where the request is made up for. The test avoids a second request when one is
        // pending or already answered.
        if (!fServerAging && !fAgingAsked)
            AskAging();
        break;
    case UpdateGrilleClients:
    case GrilleFactures:
    case UpdateGrilleFactures: break;
    default: return;
    }
    // Reached by the table and extension replies alone, the default case having returned. The work
    // is put off to the timer so that a burst of replies is handled once.
    fRecomputeTimer->start();
}

// Recompute uses the tables the session already holds; of the two calls, only AskAging sends
// something to the server.
void TDashboard_Form::Actualiser_ButtonClick()
{
    Recompute();
    AskAging();
}

// Turns the customer table into fFigures, then refreshes the labels, the chart and both grids from
// it. It can be called directly or by the timer.
void TDashboard_Form::Recompute()
{
    // A pass still waiting would repeat the same work, so it is cancelled.
    fRecomputeTimer->stop();
    // The figures read the core's table where it lies; customers are found through the
    // core's own index, kept up to date row by row, not rebuilt here.
    std::vector<TCustomerView> Rows;
    int Unreadable = 0;
    const std::vector<TCustomerRecord>& Customers = fSession.Tables().Customers();
    Rows.reserve(Customers.size());
    for (const TCustomerRecord& Customer : Customers) {
        // A balance that could not be read is empty, not zero: the customer is counted apart and
        // enters none of the figures.
        if (Customer.BalanceCents)
            Rows.push_back({Customer.Code, Customer.Name, Customer.City, Customer.Country, *Customer.BalanceCents});
        else
            ++Unreadable;
    }
    fFigures = ComputeFigures(Rows);
    // Set after the assignment above, which replaces the whole of fFigures.
    fFigures.Unreadable = Unreadable;

    TotalDu_Label->SetCaption("Total dû : " + FormatAmount(Amount(fFigures.OwedCents)));
    // The sign is turned round for display: a CreditCents of -12345 reaches Amount as 12345.
    Crediteurs_Label->SetCaption("Clients créditeurs : " + std::to_string(fFigures.InCredit) + " (" +
                                 FormatAmount(Amount(-fFigures.CreditCents)) + ")");
    Clients_Label->SetCaption("Clients : " + std::to_string(fFigures.Customers));
    if (fFigures.Unreadable > 0)
        Status_Line->ShowMessage(std::to_string(fFigures.Unreadable) +
                                 " client(s) au montant illisible laissé(s) hors des totaux");
    // Index 1 is the second entry added to the combo, the totals by city.
    ShowChart(*Chart_View->chart(), Regroupement_Combo->currentIndex() == 1);
    ShowDebtors();
    ShowAging();
}

// Draws fFigures into the chart it is given, so the window and RenderChart's PDF charts share the
// same drawing. The chart may hold an earlier drawing, so it is cleared first.
void TDashboard_Form::ShowChart(QChart& Chart, bool ByCity) const
{
    Chart.removeAllSeries();
    // The chart gives a removed axis back to its caller, which frees it.
    for (QAbstractAxis* Axis : Chart.axes()) {
        // axes() returned a list of its own, so taking axes off the chart does not disturb the
        // loop.
        Chart.removeAxis(Axis);
        const std::unique_ptr<QAbstractAxis> Removed(Axis);
    }
    const std::vector<TAreaTotal>& Areas = ByCity ? fFigures.ByCity : fFigures.ByCountry;
    // Bars across, names down the left edge, where long ones fit; the largest on top (the
    // axis lists its first category at the bottom).
    std::vector<std::pair<QString, double>> Bars;
    std::int64_t Others = 0;
    for (std::size_t I = 0; I < Areas.size(); ++I) {
        // With 15 cities, indexes 0 to 11 get a bar each and 12 to 14 are summed in Others, which
        // makes 13 bars. Countries are not folded this way.
        if (ByCity && I >= kChartCities)
            Others += Areas[I].OwedCents;
        else
            Bars.emplace_back(ToQString(Areas[I].Label), Millions(Areas[I].OwedCents));
    }
    if (Others > 0)
        Bars.emplace_back(QStringLiteral("Autres villes"), Millions(Others));
    auto* Set = new QBarSet(QStringLiteral("Total dû"));
    QStringList Labels;
    // Walked backwards so that the first area ends up on top and "Autres villes" at the bottom.
    // Values and labels are matched by position, so both are filled in the same pass.
    for (auto Bar = Bars.rbegin(); Bar != Bars.rend(); ++Bar) {
        *Set << Bar->second;
        Labels << Bar->first;
    }
    Set->setColor(QColor(0x2F, 0x6E, 0xBA));
    auto* Series = new QHorizontalBarSeries;
    Series->append(Set);
    // The series and each axis must belong to the chart before attachAxis can join them. The chart
    // then owns them, hence the plain new.
    Chart.addSeries(Series);
    QFont Small = Chart.font();
    Small.setPointSize(8);
    auto* Categories = new QBarCategoryAxis;
    Categories->append(Labels);
    Categories->setLabelsFont(Small);
    Categories->setTruncateLabels(false);
    Chart.addAxis(Categories, Qt::AlignLeft);
    Series->attachAxis(Categories);
    auto* Values = new QValueAxis;
    Values->setLabelFormat(QStringLiteral("%.0f"));
    Values->setLabelsFont(Small);
    Values->setTitleText(QStringLiteral("millions"));
    Values->setTitleFont(Small);
    Values->setMin(0);
    Chart.addAxis(Values, Qt::AlignBottom);
    Series->attachAxis(Values);
    // Adjusts the range and the tick count to round values, so it comes once the series is
    // attached and the minimum set.
    Values->applyNiceNumbers();
    Chart.legend()->hide();
    Chart.setTitle(ByCity ? QStringLiteral("Total dû par ville") : QStringLiteral("Total dû par pays"));
}

// Redraws from the figures already worked out; changing the grouping needs no Recompute.
void TDashboard_Form::Regroupement_ComboChange()
{
    ShowChart(*Chart_View->chart(), Regroupement_Combo->currentIndex() == 1);
}

void TDashboard_Form::ShowDebtors()
{
    std::string Payload;
    // The fields follow the order of kDebtorTitles. Amount returns a temporary string, which lives
    // until AddFields has copied it into Payload.
    for (const TCustomerRow& Row : fFigures.TopDebtors)
        AddFields(Payload, {Row.Code, Row.Name, Amount(Row.BalanceCents), Row.City, Row.Country});
    Load(*DebiteursGrid, Payload, kDebtorCols);
}

void TDashboard_Form::ReceiveAging(bool Unreadable)
{
    if (Unreadable || !fSession.Tables().Aging()) {
        Status_Line->ShowMessage("Antériorité du serveur illisible : celle du client sélectionné est montrée");
        return;
    }
    // A copy of the session's rows, so the filter can redraw them later whatever becomes of the
    // session's table.
    fServerAging = *fSession.Tables().Aging();
    fAgingAsked = false;
    ShowAging();
}

// Picks the source in a fixed order: the server's rows, else an empty table while they are
// awaited, else one row for the selected customer. The source line is set to match, and the PDF
// export prints it too.
void TDashboard_Form::ShowAging()
{
    fShownAging.clear();
    std::string Source;
    if (fServerAging) {
        fShownAging = *fServerAging;
        Source = kAgingFromServer;
    } else if (fAgingAsked) {
        Source = kAgingAsked;
    } else {
        const std::string& Code = fSession.ShownCustomer();
        const TCustomerRecord* Customer = fSession.Tables().Customer(Code);
        // With no customer selected, or a balance that could not be read, the table stays empty
        // under the same source text.
        if (Customer && Customer->BalanceCents) {
            std::vector<TInvoiceRow> Invoices;
            if (const std::vector<Wire::TInvoiceRow>* Rows = fSession.Tables().InvoicesOf(Code))
                for (const Wire::TInvoiceRow& Row : *Rows)
                    Invoices.push_back({Row.Date, Row.Amount, Row.Status});
            // When no invoices are held for the customer, the list is empty and the balance alone
            // is passed on. A date set in Today replaces the current one.
            const TLocalAging Local =
                AgingFromInvoices(Code, Invoices, *Customer->BalanceCents, Today ? *Today : CurrentDate());
            fShownAging.push_back(Local.Row);
            Source = std::string(kAgingOfSelected) + (Local.Estimated ? kAgingEstimated : "");
        } else {
            Source = kAgingOfSelected;
        }
    }
    AnterioriteSource_Label->SetCaption(Source);
    // The label sizes itself to its text; the layout gives it the whole line back.
    AnterioriteSource_Label->updateGeometry();

    const bool LateOnly = EnRetard_CheckBox->isChecked();
    std::string Payload;
    for (const TAgingRow& Row : fShownAging) {
        // The filter leaves rows out of the grid but not out of fShownAging, so unticking the box
        // brings them back without asking the server.
        if (LateOnly && !Row.Late())
            continue;
        const TCustomerRecord* Customer = fSession.Tables().Customer(Row.Code);
        // The name is left blank for a code missing from the customer table or with an unreadable
        // balance. The conditional makes a temporary string, which the reference keeps alive until
        // the end of the loop body.
        const std::string& Name = Customer && Customer->BalanceCents ? Customer->Name : std::string();
        AddFields(Payload, {Row.Code, Name, Amount(Row.Buckets[0]), Amount(Row.Buckets[1]), Amount(Row.Buckets[2]),
                            Amount(Row.Buckets[3]), Amount(Row.Buckets[4]), Amount(Row.Total())});
    }
    Load(*AnterioriteGrid, Payload, kAgingCols);
}

void TDashboard_Form::EnRetard_CheckBoxClick() { ShowAging(); }

// Serves both grids, since each has a "Client" column. The session is asked to show the customer;
// this window does not touch the main window itself.
void TDashboard_Form::SelectCustomerOfRow(TMyStringGrid& Grid, int Row)
{
    const std::string Code = Grid.GetCellByColName("Client", Row);
    if (Code.empty())
        return;
    // A row can outlast its customer, for instance when the customer table was replaced after the
    // aging arrived, so the code is looked up again before use.
    if (!fSession.Tables().Customer(Code)) {
        Status_Line->ShowMessage("Le client " + Code + " n'est plus dans la liste des clients");
        return;
    }
    fSession.ShowCustomer(Code);
    Status_Line->ShowMessage("Client " + Code + " ouvert dans la fenêtre principale");
}

void TDashboard_Form::Debiteurs_StringGridDblClick(QObject*)
{
    SelectCustomerOfRow(*DebiteursGrid, DebiteursGrid->GetRow());
}

void TDashboard_Form::Anteriorite_StringGridDblClick(QObject*)
{
    SelectCustomerOfRow(*AnterioriteGrid, AnterioriteGrid->GetRow());
}
