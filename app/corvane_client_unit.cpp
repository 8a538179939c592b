// The main window's start-up and the refresh of the accounting channel.
#include "app/corvane_client_unit.h"

#include <QLockFile>
#include <QUndoCommand>

#include "app/cash/LBankImport_Unit.h"
#include "app/cash/LSpreadPayment_Unit.h"
#include "app/corvane_client_unit_debug.h"
#include "app/corvane_client_unit_look.h"
#include "app/dashboard/LDashboard_Unit.h"
#include "comm/lCommunicator_Unit.h"
#include "grid/LMyStringGrid_Unit.h"
#include "session/LClientSession_Unit.h"
#include "text/LString_Manager_unit.h"
#include "text/lIni_Manager_Unit.h"
#include "toolkit/TDateEdit.h"
#include "toolkit/TGraphics.h"
#include "toolkit/TScreenFit.h"
#include "toolkit/TStringGrid.h"
#include "toolkit/TTimer.h"
#include "toolkit/TUdpSocket.h"

using namespace CorvaneClient;
using Protocol::TCommandId;

TCorvane_Form* Corvane_Form = nullptr;

std::unique_ptr<TMyStringGrid> ClientsGrid;
std::unique_ptr<TMyStringGrid> FacturesGrid;
std::unique_ptr<TMyStringGrid> PaiementsGrid;
std::unique_ptr<TClientCommunicator> ComptaCommunicator;
std::unique_ptr<TClientCommunicator> GestionCommunicator;
bool ClientsLoaded = false;

namespace {

const std::string kSettingsFile = "./Data/Parametres.ini";
const std::string kSettingsSection = "general";
// The debug manager is handed a trace server that it never contacts.
const std::string kDefaultTraceServerAddress = "127.0.0.1";
constexpr int kTraceServerPort = 1111;

constexpr int kGridColCount = 6;
const std::string kClientsTitles = "Client;Societe;Total Du;Ville;Pays";
const std::string kFacturesTitles = "Client;Facture;Date;Montant TTC;Status";
const std::string kPaiementsTitles = "Facture;Index;Date;Montant;Note";

std::unique_ptr<TMyStringGrid> MakeGrid(TStringGrid* Grid, const std::string& Titles)
{
    auto Wrapper = std::make_unique<TMyStringGrid>(Grid, nullptr);
    Wrapper->SetColCount(kGridColCount);
    Wrapper->setTitles(Titles);
    Wrapper->FixedCellColor = kAwaitedColor;
    return Wrapper;
}

// The socket takes a 16-bit port: a setting outside 0..65535 keeps its low 16 bits.
uint16_t PortOf(int32_t Setting) { return static_cast<uint16_t>(static_cast<uint32_t>(Setting) & 0xFFFFu); }

} // namespace

TCorvane_Form::TCorvane_Form(QWidget* Parent) : TForm(Parent)
{
    // The reply handlers reach the window through Corvane_Form; a new window starts over.
    Corvane_Form = this;
    ClientsLoaded = false;
    CreateControls();
    CreateUndo();
    BindEvents();
    FormCreate(this);
}

TCorvane_Form::~TCorvane_Form()
{
    // The windows that listen to the core stop listening as they go: they go first, while
    // the core is still there (as children they would go only once it is gone).
    for (QDialog* Window : findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        if (qobject_cast<TBankImport_Form*>(Window) || qobject_cast<TSpreadPayment_Form*>(Window))
            delete Window;
    delete fDashboard;
    fDashboard = nullptr;
    if (fSession)
        fSession->StopListening(fSessionListener);
    // The channels detach from the sockets and the wrappers from the grids while both still exist.
    if (fSession)
        fSession->SetChannel(nullptr);
    ComptaCommunicator.reset();
    GestionCommunicator.reset();
    PaiementsGrid.reset();
    FacturesGrid.reset();
    ClientsGrid.reset();
    ClientsLoaded = false;
    if (Corvane_Form == this)
        Corvane_Form = nullptr;
}

void TCorvane_Form::FormCreate(QObject*)
{
    auto Ini = std::make_unique<TIniManager>(kSettingsFile);

    std::string TraceServer = Ini->Get(kSettingsSection, "TraceServerIP");
    if (TraceServer.empty())
        TraceServer = kDefaultTraceServerAddress;
    DebugManager = std::make_unique<TDebugManager>("Corvane", TraceServer, kTraceServerPort);
    EnterMethod("TCorvane_Form.FormCreate");

    // The screen less its panels: without a window manager, nothing else keeps the status
    // line in sight.
    if (const QRect Area = AvailableArea(QPoint()); !Area.isEmpty())
        setGeometry(Area);
    setWindowState(Qt::WindowMaximized);
    show();

    ClientsGrid = MakeGrid(Clients_StringGrid, kClientsTitles);
    ClientsGrid->Refresh();

    FacturesGrid = MakeGrid(Factures_StringGrid, kFacturesTitles);
    // No colour of the rule's own: the status rule computes the colour itself.
    FacturesGrid->AddColorConstraint(ctCustom, clNone, "", &InvoiceStatusColor);
    FacturesGrid->Refresh();

    PaiementsGrid = MakeGrid(Paiements_StringGrid, kPaiementsTitles);
    PaiementsGrid->Refresh();
    ShowAmountsReadably();
    // The grids exist now: lay them out for the current size (later resizes do it again).
    FormResize(this);

    NePlusSuivre_Button->setEnabled(false);
    SupprimerPaiement_Button->setEnabled(false);

    DateEdit1->SetDate(QDate::currentDate());

    ComptaServerIP = Ini->Get(kSettingsSection, "ComptaServerIP");
    ComptaServerPort = Ini->GetInt(kSettingsSection, "ComptaServerPort");
    GestionServerIP = Ini->Get(kSettingsSection, "GestionServerIP");
    GestionServerPort = Ini->GetInt(kSettingsSection, "GestionServerPort");
    Ini.reset();

    CreateSession();
    CreateOutbox();

    GestionCommunicator = std::make_unique<TClientCommunicator>(LUDPComponent2, GestionServerIP,
                                                                PortOf(GestionServerPort), &OnReceiveGestion, "");

    Rafraichir_ButtonClick(this);

    activateWindow();
    setFocus();
    ExitMethod("TCorvane_Form.FormCreate");
}

void TCorvane_Form::Rafraichir_ButtonClick(QObject*)
{
    // Before the customer list is emptied: the reload selects the same customer and invoice.
    RememberPlace();
    // The old channel goes first, with the reads it still had queued: the new one takes over
    // the same socket. Changes still waiting (a payment recorded while the server did not
    // answer) go out on the new channel, before the customer list that should reflect them.
    const std::vector<std::pair<std::string, std::string>> Pending = fSession->QueuedChanges();
    fSession->SetChannel(nullptr);
    ComptaCommunicator.reset();
    ComptaCommunicator = std::make_unique<TClientCommunicator>(LUDPComponent1, ComptaServerIP, PortOf(ComptaServerPort),
                                                               &OnReceivePaiements, "");
    FollowReads(*ComptaCommunicator);
    // Everything shown is asked again from the customer list down; the server behind the
    // new channel is asked again which extensions it speaks.
    fSession->ChannelRenewed(ComptaCommunicator.get(), Pending);
    SendWithBufferManagement("", TCommandId::GrilleClients);

    ClientsGrid->FixedCellColor = kAwaitedColor;
    ClientsGrid->Clear();
    ClientsGrid->Refresh();
}
