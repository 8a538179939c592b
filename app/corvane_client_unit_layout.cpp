// The main window's layout: its controls with their captions and design positions, the
// binding of their events to the handlers, and the rule that places panels and grids
// whenever the client area changes size.
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include "app/corvane_client_unit.h"
#include "base/ltrace_unit.h"
#include "grid/LMyStringGrid_Unit.h"
#include "toolkit/TDateEdit.h"
#include "toolkit/TEdit.h"
#include "toolkit/TGridCsv.h"
#include "toolkit/TMenu.h"
#include "toolkit/TPanel.h"
#include "toolkit/TStatusLine.h"
#include "toolkit/TStringGrid.h"
#include "toolkit/TUdpSocket.h"

namespace {

// Design sizes that the layout rule reads, in pixels.
constexpr int kBannerHeight = 32;
constexpr int kInvoicePanelWidth = 312;
constexpr int kInvoicePanelHeight = 154;
constexpr int kPaymentPanelWidth = 352;
constexpr int kPaymentPanelHeight = 154;
constexpr int kStatementButtonHeight = 26;

// A size below zero is taken as zero (Qt would keep a negative size, SetBounds the old one).
int Clamped(int Size) { return std::max(0, Size); }

void Place(QWidget* Control, int Left, int Top, int Width, int Height)
{
    Control->setGeometry(Left, Top, Clamped(Width), Clamped(Height));
}

// The message of a refused field, kept on the field until it changes.
constexpr const char* kRefusalProperty = "corvaneRefusal";

TStringGrid* NewGrid(QWidget* Parent)
{
    auto* Grid = new TStringGrid(Parent);
    // One fixed column and one fixed row (the toolkit's defaults); whole-row selection,
    // both kinds of grid lines, smooth scrolling, columns sized by dragging their titles'
    // edges, no in-place editing.
    Grid->SetFixedCols(1);
    Grid->SetFixedRows(1);
    Grid->SetOptions((Grid->Options() | goRowSelect | goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine |
                      goSmoothScroll | goColSizing) &
                     ~goEditing);
    return Grid;
}

} // namespace

void TCorvane_Form::CreateControls()
{
    SetCaption("Corvane");

    MainMenu1 = new TMainMenu(this);
    // "Fichier" first, as in every program: it tells how to leave.
    Fichier_Menu = MainMenu1->AddMenu("&Fichier");
    Quitter_MenuItem = MainMenu1->AddItem(Fichier_Menu, "&Quitter");
    // Every menu and item has its letter (Alt+O, then the letter), F being Fichier's.
    MenuItem1 = MainMenu1->AddMenu("F&onctions");
    MenuItem3 = MainMenu1->AddItem(MenuItem1, "Factures &Echues ces 7 derniers jours ");
    TableauDeBord_MenuItem = MainMenu1->AddItem(MenuItem1, "&Tableau de bord");

    // Everything but the menu bar lives in the client area, whose size the layout rule reads.
    ClientArea = new QWidget(this);
    auto* FormLayout = new QVBoxLayout(this);
    FormLayout->setContentsMargins(0, 0, 0, 0);
    FormLayout->setSpacing(0);
    FormLayout->setMenuBar(MainMenu1);
    FormLayout->addWidget(ClientArea);
    Status_Line = new TStatusLine(this);
    FormLayout->addWidget(Status_Line);

    // The banner: one line of controls.
    BandeauMenu_Panel = new TPanel(ClientArea, 5, 5, 947, kBannerHeight);
    Rafraichir_Button = new TButton(BandeauMenu_Panel, "&Rafraichir", 4, 3, 90, 26);
    Label19 = new TLabel(BandeauMenu_Panel, "Chercher", 104, 8);
    Recherche_Edit = new TEdit(BandeauMenu_Panel, "", 162, 4, 150, 24);
    Label17 = new TLabel(BandeauMenu_Panel, "Notes", 322, 8);
    Note_client_Edit = new TEdit(BandeauMenu_Panel, "", 400, 4, 290, 24);
    NePlusSuivre_Button = new TButton(BandeauMenu_Panel, "&Ne Plus Suivre", 700, 3, 110, 26);
    SupprimerPaiement_Button = new TButton(BandeauMenu_Panel, "&Supprimer Paiement", 816, 3, 126, 26);

    Clients_StringGrid = NewGrid(ClientArea);
    Factures_StringGrid = NewGrid(ClientArea);
    Paiements_StringGrid = NewGrid(ClientArea);
    // A lone payment must be choosable by a click; the other grids keep their selection (and
    // the payment being typed) when their current row is clicked.
    Paiements_StringGrid->ChoosesCurrentRowAgain = true;

    // Bottom left: adding an invoice to follow. Four lines.
    NouvelleFacture_Panel = new TPanel(ClientArea, 5, 354, kInvoicePanelWidth, kInvoicePanelHeight);
    Label5 = new TLabel(NouvelleFacture_Panel, "FA", 10, 14);
    AjouterFacture_Edit = new TEdit(NouvelleFacture_Panel, "", 32, 10, 90, 24);
    Facture_Status_Label = new TLabel(NouvelleFacture_Panel, "Status", 136, 14);
    Label6 = new TLabel(NouvelleFacture_Panel, "Code Client", 10, 48);
    Facture_CodeClient_Label = new TLabel(NouvelleFacture_Panel, "0000", 90, 48);
    Label8 = new TLabel(NouvelleFacture_Panel, "Date", 160, 48);
    Facture_date_Label = new TLabel(NouvelleFacture_Panel, "01/01/2000", 200, 48);
    Label7 = new TLabel(NouvelleFacture_Panel, "Client", 10, 80);
    Facture_Societe_Label = new TLabel(NouvelleFacture_Panel, "Pharmacie", 90, 80);
    Label10 = new TLabel(NouvelleFacture_Panel, "Montant", 10, 119);
    Facture_Montant_Label = new TLabel(NouvelleFacture_Panel, "0.00", 90, 119);
    NouvelleFactureAjouter_Button = new TButton(NouvelleFacture_Panel, "A&jouter", 200, 112, 100, 30);

    // Bottom middle: statements. The layout rule sizes the two buttons.
    Releves_Panel = new TPanel(ClientArea, 322, 354, 273, kInvoicePanelHeight);
    ReleveClient_Button = new TButton(Releves_Panel, "Releve Client", 5, 5, 263, kStatementButtonHeight);
    RelevePays_Button = new TButton(Releves_Panel, "Releve Pays", 5, 36, 263, kStatementButtonHeight);

    // Bottom right: recording a payment. Three lines and a button.
    Ajouter_Paiement_Panel = new TPanel(ClientArea, 600, 354, kPaymentPanelWidth, kPaymentPanelHeight);
    Label1 = new TLabel(Ajouter_Paiement_Panel, "Facture", 10, 14);
    Paiement_CurFacture_Label = new TLabel(Ajouter_Paiement_Panel, "-", 72, 14);
    Label4 = new TLabel(Ajouter_Paiement_Panel, "Date", 170, 14);
    DateEdit1 = new TDateEdit(Ajouter_Paiement_Panel, 206, 10, 136, 24);
    Label3 = new TLabel(Ajouter_Paiement_Panel, "Montant", 10, 48);
    Paiement_Montant_Edit = new TEdit(Ajouter_Paiement_Panel, "0", 72, 44, 120, 24);
    Label2 = new TLabel(Ajouter_Paiement_Panel, "Note", 10, 82);
    PaiementNote_Edit = new TEdit(Ajouter_Paiement_Panel, "", 72, 78, 270, 24);
    Paiement_Ajouter_Button = new TButton(Ajouter_Paiement_Panel, "&Ajouter", 242, 112, 100, 30);

    LUDPComponent1 = new TUdpSocket(this);
    LUDPComponent2 = new TUdpSocket(this);
    // Below about 1 MB, a burst of fragments overflows the buffer while the window is busy:
    // said once for each size granted (a socket is renewed while the server is silent).
    for (TUdpSocket* Socket : {LUDPComponent1, LUDPComponent2})
        Socket->OnBufferGranted = [Told = 0](int Granted) mutable {
            constexpr int kSmallReceiveBuffer = 1024 * 1024;
            if (Granted >= kSmallReceiveBuffer || Granted == Told)
                return;
            Told = Granted;
            Messenger.Warning("Tampon de reception UDP accorde par le systeme :", Granted,
                              "octets, demande :", TUdpSocket::cReceiveBufferSize);
        };
}

void TCorvane_Form::BindEvents()
{
    auto Click = [this](TButton* Button, void (TCorvane_Form::*Handler)(QObject*)) {
        connect(Button, &QPushButton::clicked, this, [this, Button, Handler] { (this->*Handler)(Button); });
    };
    Click(Rafraichir_Button, &TCorvane_Form::Rafraichir_ButtonClick);
    Click(NePlusSuivre_Button, &TCorvane_Form::NePlusSuivre_ButtonClick);
    Click(SupprimerPaiement_Button, &TCorvane_Form::SupprimerPaiement_ButtonClick);
    Click(NouvelleFactureAjouter_Button, &TCorvane_Form::NouvelleFactureAjouter_ButtonClick);
    Click(ReleveClient_Button, &TCorvane_Form::ReleveClient_ButtonClick);
    Click(RelevePays_Button, &TCorvane_Form::RelevePays_ButtonClick);
    Click(Paiement_Ajouter_Button, &TCorvane_Form::Paiement_Ajouter_ButtonClick);

    AjouterFacture_Edit->OnChange = [this](QObject* Sender) { AjouterFacture_EditChange(Sender); };
    Note_client_Edit->OnChange = [this](QObject* Sender) { Note_client_EditChange(Sender); };
    Recherche_Edit->OnChange = [this](QObject* Sender) { Recherche_EditChange(Sender); };

    // Bound before the wrappers exist: they keep these handlers and call them after their own work.
    Clients_StringGrid->OnSelectCell = [this](QObject* Sender, int ACol, int ARow, bool& CanSelect) {
        Clients_StringGridSelectCell(Sender, ACol, ARow, CanSelect);
    };
    Factures_StringGrid->OnSelectCell = [this](QObject* Sender, int ACol, int ARow, bool& CanSelect) {
        Factures_StringGridSelectCell(Sender, ACol, ARow, CanSelect);
    };
    Paiements_StringGrid->OnSelectCell = [this](QObject* Sender, int ACol, int ARow, bool& CanSelect) {
        if (!fEditingPaymentRows)
            Paiements_StringGridSelectCell(Sender, ACol, ARow, CanSelect);
    };

    MenuItem3->OnClick = [this](QObject* Sender) { MenuItem3Click(Sender); };
    TableauDeBord_MenuItem->OnClick = [this](QObject* Sender) { TableauDeBord_MenuItemClick(Sender); };
    Quitter_MenuItem->OnClick = [this](QObject* Sender) { Quitter_MenuItemClick(Sender); };
    BindCash();

    ClientArea->installEventFilter(this);
    BindKeyboard();
    BindCsvExport();
    BindRefusals();
}

void TCorvane_Form::BindRefusals()
{
    // A refused field is mended by changing it: its marks go at once.
    for (QLineEdit* Field : {static_cast<QLineEdit*>(Paiement_Montant_Edit), DateEdit1->Editor(),
                             static_cast<QLineEdit*>(AjouterFacture_Edit)})
        connect(Field, &QLineEdit::textChanged, this, [this, Field] { ClearRefusal(Field); });
    // A new action starts with a clear status line: an old refusal must not read as the
    // outcome of what the user does next.
    for (TButton* Action : {Paiement_Ajouter_Button, NouvelleFactureAjouter_Button, SupprimerPaiement_Button,
                            NePlusSuivre_Button, ReleveClient_Button, RelevePays_Button, Rafraichir_Button})
        connect(Action, &QAbstractButton::pressed, this, [this] { Status_Line->ShowMessage(""); });
}

void TCorvane_Form::RefuseField(QWidget* Field, const std::string& Message)
{
    Status_Line->ShowMessage(Message);
    if (!Field)
        return;
    Field->setProperty(kRefusalProperty, QString::fromStdString(Message));
    Field->setStyleSheet(QStringLiteral("border: 2px solid rgb(204, 0, 0); border-radius: 2px;"));
    Field->setToolTip(QString::fromStdString(Message));
    Field->setFocus(Qt::OtherFocusReason);
}

void TCorvane_Form::ClearRefusal(QWidget* Field)
{
    const QString Message = Field->property(kRefusalProperty).toString();
    if (Message.isEmpty())
        return;
    Field->setProperty(kRefusalProperty, QString());
    Field->setStyleSheet(QString());
    Field->setToolTip(QString());
    if (Status_Line->Message() == Message.toStdString())
        Status_Line->ShowMessage("");
}

void TCorvane_Form::BindCsvExport()
{
    // Each file is named after what it holds: the customers, one customer's invoices, one
    // invoice's payments.
    const auto Report = [this](const std::string& FileName, bool Written) {
        const bool Workbook = FileName.ends_with(".xlsx");
        if (!Written)
            Messenger.Error(Workbook ? "TCorvane_Form: export tableur impossible, fichier non écrit"
                                     : "TCorvane_Form: export CSV impossible, fichier non écrit",
                            FileName);
        Status_Line->ShowMessage(Written ? (Workbook ? "Exporté vers le tableur : " : "Exporté en CSV : ") + FileName
                                         : "Impossible d'enregistrer " + FileName,
                                 Written ? 10000 : 0);
    };
    // In the workbook, codes and invoice numbers stay text; amounts and dates are typed.
    InstallCsvExport(Clients_StringGrid, [] { return CsvExportName("Clients"); }, Report,
                     {{"Total Du", TXlsxKind::Amount}});
    InstallCsvExport(
        Factures_StringGrid,
        [] { return CsvExportName("Factures_" + (ClientsGrid ? ClientsGrid->GetCurrentRowCell("Client") : "")); },
        Report, {{"Date", TXlsxKind::Date}, {"Montant TTC", TXlsxKind::Amount}});
    InstallCsvExport(
        Paiements_StringGrid,
        [] { return CsvExportName("Paiements_" + (FacturesGrid ? FacturesGrid->GetCurrentRowCell("Facture") : "")); },
        Report, {{"Date", TXlsxKind::Date}, {"Montant", TXlsxKind::Amount}});
}

bool TCorvane_Form::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == ClientArea && Event->type() == QEvent::Resize)
        FormResize(this);
    return TForm::eventFilter(Watched, Event);
}

int TCorvane_Form::ClientWidth() const { return ClientArea->width(); }

int TCorvane_Form::ClientHeight() const { return ClientArea->height(); }

void TCorvane_Form::FormResize(QObject*)
{
    // The grids come with FormCreate; the first layout waits for them.
    if (!ClientsGrid || !FacturesGrid || !PaiementsGrid)
        return;
    const int CW = ClientWidth();
    const int CH = ClientHeight();

    // Sizes are read back from the controls, so a size clamped to zero counts as zero below.
    Place(BandeauMenu_Panel, 5, 5, CW - 10, BandeauMenu_Panel->height());
    Place(NouvelleFacture_Panel, 5, CH - NouvelleFacture_Panel->height() - 5, NouvelleFacture_Panel->width(),
          NouvelleFacture_Panel->height());
    Place(Ajouter_Paiement_Panel, CW - Ajouter_Paiement_Panel->width() - 5, NouvelleFacture_Panel->y(),
          Ajouter_Paiement_Panel->width(), NouvelleFacture_Panel->height());
    Place(Releves_Panel, NouvelleFacture_Panel->x() + NouvelleFacture_Panel->width() + 5, NouvelleFacture_Panel->y(),
          CW - NouvelleFacture_Panel->width() - Ajouter_Paiement_Panel->width() - 20, NouvelleFacture_Panel->height());
    Place(ReleveClient_Button, 5, 5, Releves_Panel->width() - 10, ReleveClient_Button->height());
    Place(RelevePays_Button, 5, ReleveClient_Button->y() + ReleveClient_Button->height() + 5,
          Releves_Panel->width() - 10, RelevePays_Button->height());

    const int Avail = CH - BandeauMenu_Panel->height() - NouvelleFacture_Panel->height() - 25;
    const int Third = Avail / 3; // truncated toward zero, as the rule wants for negative heights

    FacturesGrid->SetLeft(5);
    FacturesGrid->SetTop(NouvelleFacture_Panel->y() - Third - 5);
    FacturesGrid->SetWidth(Clamped(NouvelleFacture_Panel->width() + Releves_Panel->width() + 5));
    FacturesGrid->SetHeight(Clamped(Third));

    PaiementsGrid->SetLeft(FacturesGrid->GetLeft() + FacturesGrid->GetWidth() + 5);
    PaiementsGrid->SetTop(FacturesGrid->GetTop());
    PaiementsGrid->SetWidth(Clamped(Ajouter_Paiement_Panel->width()));
    PaiementsGrid->SetHeight(Clamped(Third));

    ClientsGrid->SetLeft(5);
    ClientsGrid->SetTop(BandeauMenu_Panel->y() + BandeauMenu_Panel->height() + 5);
    ClientsGrid->SetWidth(Clamped(CW - 10));
    ClientsGrid->SetHeight(Clamped(Avail - Third));
}
