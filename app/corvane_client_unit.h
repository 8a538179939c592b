#pragma once
// The main window: the customer, invoice and payment grids, the banner and the three
// bottom panels, the two channels to the accounting ("Compta") and management ("Gestion")
// servers, and the handlers of the user's actions and of the servers' replies.
//
// The code is split by concern, one file each:
//   corvane_client_unit.cpp             creation, settings, "Rafraichir" and the channels
//   corvane_client_unit_layout.cpp      the controls, their places and their events
//   corvane_client_unit_protocol.cpp    requests sent and the servers' replies handled
//   corvane_client_unit_operations.cpp  the handlers of the user's actions
//   corvane_client_unit_outbox.cpp      the session's channel, the outbox shown and kept in its file
//   corvane_client_unit_undo.cpp        a payment deletion as an undoable command
//   corvane_client_unit_keyboard.cpp    shortcuts, tab order, search, the place kept
//   corvane_client_unit_amounts.cpp     amounts shown grouped
//   corvane_client_unit_dashboard.cpp   the "Tableau de bord" window opened, told of replies
//   corvane_client_unit_cash.cpp        the cash windows' reads, payments and groups
// and the private headers beside them (corvane_client_unit_<concern>.h) are shared by
// these files only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/LOutbox_Unit.h"
#include "toolkit/TControls.h"
#include "wire/lProtocol_Unit.h"

class QCloseEvent;
class QLockFile;
class QMenu;
class QShortcut;
class QUndoCommand;
class QUndoStack;
class TClientCommunicator;
class TDashboard_Form;
class TReadTracker;
class TClientSession;
class TTimer;
class TDateEdit;
class TEdit;
class TMainMenu;
class TMenuItem;
class TMyStringGrid;
class TPanel;
class TSearchFocus;
class TStatusLine;
class TStringGrid;
class TUdpSocket;

class TCorvane_Form final : public TForm {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCorvane_Form)
public:
    // Builds the layout, binds the events, then runs FormCreate.
    explicit TCorvane_Form(QWidget* Parent = nullptr);
    ~TCorvane_Form() override;

    // Start-up and layout
    void FormCreate(QObject* Sender);
    void FormResize(QObject* Sender);
    void Rafraichir_ButtonClick(QObject* Sender);

    // Requests to the accounting server. A change goes through the outbox, which keeps it
    // until a read shows it on the server.
    void SendWithBufferManagement(const std::string& Data, const std::string& Id);
    void SendWithBufferManagement(const std::string& Data, Protocol::TCommandId Id);

    // The changes not yet confirmed; kept in OutboxPath(), one file per user and machine
    // under the application data folder, held by this window alone (empty: another
    // instance holds it, and this one keeps its changes in memory only).
    TOutbox& Outbox() const;
    // Every read asked of the accounting server until its reply comes whole.
    TReadTracker& Reads() const;
    const std::string& OutboxPath() const { return fOutboxPath; }
    // Where earlier versions kept the list; taken over once at start.
    static constexpr const char* kLegacyOutboxFile = "./Outbox.txt";
    // Asks the confirming reads that are due and shows whether the server answers; run by
    // a timer every kOutboxTickMs, public so that tests can run it.
    void OutboxTick();
    static constexpr int kOutboxTickMs = 500;
    // How long a change may take to show before its read is asked again; the windows made
    // after a change of it use the new value (tests shorten it).
    static inline int64_t OutboxConfirmDelayMs = 3000;

    // The user's actions
    void Clients_StringGridSelectCell(QObject* Sender, int ACol, int ARow, bool& CanSelect);
    void Factures_StringGridSelectCell(QObject* Sender, int ACol, int ARow, bool& CanSelect);
    void Paiements_StringGridSelectCell(QObject* Sender, int ACol, int ARow, bool& CanSelect);
    void Recherche_EditChange(QObject* Sender);
    void Note_client_EditChange(QObject* Sender);
    void AjouterFacture_EditChange(QObject* Sender);
    void NouvelleFactureAjouter_ButtonClick(QObject* Sender);
    void Paiement_Ajouter_ButtonClick(QObject* Sender);
    void SupprimerPaiement_ButtonClick(QObject* Sender);
    void NePlusSuivre_ButtonClick(QObject* Sender);
    void ReleveClient_ButtonClick(QObject* Sender);
    void RelevePays_ButtonClick(QObject* Sender);
    void MenuItem3Click(QObject* Sender);
    // Opens the "Tableau de bord" window (made at the first use, owned by this window).
    void TableauDeBord_MenuItemClick(QObject* Sender);
    TDashboard_Form* Dashboard() const { return fDashboard; }
    // Whether the accounting server named Extension in its answer to EXTENSIONS (the core's).
    bool ServerSpeaks(std::string_view Extension) const;
    // The client's core: the tables every window reads, the send path, the outbox.
    TClientSession& Session() const { return *fSession; }
    void ClearAjouterPaiementPanel();

    // Reply handling that depends on what the window awaits (corvane_client_unit_protocol.cpp).
    // GETNOTECLIENT: the note is shown, and may be edited, only when it answers for the
    // customer whose note was asked for.
    void ReceiveNote(const std::string& Payload);
    // A reply reloaded the payment grid: its first row becomes current without counting as
    // a payment chosen by the user.
    void SelectFirstPaymentQuietly();
    // A check reloaded the payment grid: the payment of that index, when it is still there,
    // stays current and chosen (true), else the first row is current (false).
    bool KeepChosenPaymentQuietly(const std::string& Index, bool Chosen);
    // A row update removed the current customer or invoice: the row that took its place
    // goes through its select handler.
    void CustomerRowDeleted(const std::string& PreviousCode);
    void InvoiceRowDeleted(const std::string& PreviousInvoice);

    // The customer to select when the customers arrive, as if kept over "Rafraichir" (the one
    // selected when the program last ended); an empty code keeps nothing.
    void KeepClientForFirstLoad(const std::string& Code);
    // Selects the remembered customer (invoice) in its reloaded grid, raising the select-cell
    // event as a first-row selection would, and scrolls back; false when nothing was
    // remembered or it is gone, and the caller selects the first row as usual.
    bool ReselectKeptClient(TMyStringGrid& Grid);
    bool ReselectKeptInvoice(TMyStringGrid& Grid);
    // The key of the statement last asked for with command Id (a customer code, a statement
    // key), so that the statement window can name the file of the statement that comes back.
    void RememberStatementKey(Protocol::TCommandId Id, const std::string& Key);
    std::string StatementKeyOf(const std::string& Id) const;

    // Records again the payment deleted last, while its invoice is shown (Ctrl+Z, or
    // RetablirPaiement_Button in the status line); false when there is none to put back.
    bool UndoPaymentDeletion();
    // Keyboard and search (corvane_client_unit_keyboard.cpp): the next customer matching the
    // search text after the selected one (Enter or F3 in the search box), and the way
    // "Fichier" > "Quitter" leaves (the window's own close, with its questions).
    void RechercheSuivante(QObject* Sender);
    void Quitter_MenuItemClick(QObject* Sender);

    // The cash windows ("Répartir un règlement…", "Importer un relevé bancaire…"): they read
    // the core's tables and record through it (corvane_client_unit_cash.cpp).
    void RepartirReglement_MenuItemClick(QObject* Sender);
    void ImporterReleve_MenuItemClick(QObject* Sender);
    TMenuItem* RepartirReglement_MenuItem = nullptr;
    TMenuItem* ImporterReleve_MenuItem = nullptr;

    // Size of the client area (below the menu bar), in pixels.
    int ClientWidth() const;
    int ClientHeight() const;

    // Settings read by FormCreate.
    std::string ComptaServerIP;
    int32_t ComptaServerPort = 0;
    std::string GestionServerIP;
    int32_t GestionServerPort = 0;

    // Controls, owned by the window (Qt parents).
    TMainMenu* MainMenu1 = nullptr;
    QMenu* Fichier_Menu = nullptr;
    TMenuItem* Quitter_MenuItem = nullptr;
    QMenu* MenuItem1 = nullptr;
    TMenuItem* MenuItem3 = nullptr;
    TMenuItem* TableauDeBord_MenuItem = nullptr;
    QWidget* ClientArea = nullptr;

    TPanel* BandeauMenu_Panel = nullptr;
    TButton* Rafraichir_Button = nullptr;
    TLabel* Label19 = nullptr;
    TEdit* Recherche_Edit = nullptr;
    TLabel* Label17 = nullptr;
    TEdit* Note_client_Edit = nullptr;
    TButton* NePlusSuivre_Button = nullptr;
    TButton* SupprimerPaiement_Button = nullptr;

    TStringGrid* Clients_StringGrid = nullptr;
    TStringGrid* Factures_StringGrid = nullptr;
    TStringGrid* Paiements_StringGrid = nullptr;

    TPanel* NouvelleFacture_Panel = nullptr;
    TLabel* Label5 = nullptr;
    TEdit* AjouterFacture_Edit = nullptr;
    TLabel* Facture_Status_Label = nullptr;
    TLabel* Label6 = nullptr;
    TLabel* Facture_CodeClient_Label = nullptr;
    TLabel* Label7 = nullptr;
    TLabel* Facture_Societe_Label = nullptr;
    TLabel* Label8 = nullptr;
    TLabel* Facture_date_Label = nullptr;
    TLabel* Label10 = nullptr;
    TLabel* Facture_Montant_Label = nullptr;
    TButton* NouvelleFactureAjouter_Button = nullptr;

    TPanel* Releves_Panel = nullptr;
    TButton* ReleveClient_Button = nullptr;
    TButton* RelevePays_Button = nullptr;

    TPanel* Ajouter_Paiement_Panel = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* Paiement_CurFacture_Label = nullptr;
    TLabel* Label4 = nullptr;
    TDateEdit* DateEdit1 = nullptr;
    TLabel* Label3 = nullptr;
    TEdit* Paiement_Montant_Edit = nullptr;
    TLabel* Label2 = nullptr;
    TEdit* PaiementNote_Edit = nullptr;
    TButton* Paiement_Ajouter_Button = nullptr;

    // Messages for the user and lasting states, along the bottom of the window.
    TStatusLine* Status_Line = nullptr;
    // In the status line while a deleted payment can be put back.
    TButton* RetablirPaiement_Button = nullptr;
    // Shown while changes are to verify: send them again, or withdraw them.
    TButton* RenvoyerOperations_Button = nullptr;
    TButton* RetirerOperations_Button = nullptr;

    TUdpSocket* LUDPComponent1 = nullptr;
    TUdpSocket* LUDPComponent2 = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // Asks before closing while changes are unconfirmed (they stay in the file either way).
    void closeEvent(QCloseEvent* Event) override;

private:
    friend void OnReceivePaiements(const std::string& Id, const std::string& Payload);

    void CreateControls();
    void BindEvents();
    // "Exporter en CSV…" on the three grids, told on the status line.
    void BindCsvExport();
    // Refused fields cleared when they change, the status line cleared by a new action.
    void BindRefusals();
    void CreateUndo();
    // Shows a refusal of the invoice panel to the user, and traces it.
    void Refuse(const std::string& Message);
    // A refused field: red frame, Message as its tooltip and in the status line, the keyboard
    // back in it; all of it goes at the field's next change. Field may be null (no field to
    // blame): the status line only.
    void RefuseField(QWidget* Field, const std::string& Message);
    void ClearRefusal(QWidget* Field);
    // Yes/no question before an unusual payment; true when it may be recorded.
    bool ConfirmUnusualAmount(const std::string& Invoice, int64_t Cents);
    void ForgetPaymentDeletion();
    // Makes Row current without running the window's select handler.
    void MoveQuietly(TMyStringGrid& Grid, int Row);
    bool FollowSelectionAfterDeletion(TMyStringGrid& Grid, const std::string& ColName, const std::string& Previous);

    std::string fNoteAwaited;  // customer whose note was asked for
    std::string fNoteOwner;    // customer whose note the box holds; empty: the box is not editable
    std::string fNoteRead;     // the owner's note as the server last had it, to our knowledge
    bool fQuietSelect = false; // a reply moves a grid's current row: no user selection
    QUndoStack* fUndoStack = nullptr;
    // The deletion sent last, until the server confirms it: only then can it be undone.
    std::unique_ptr<QUndoCommand> fDeletionAwaited;
    QShortcut* fUndoShortcut = nullptr;
    // Shortcuts, tab order and the search box's own keys.
    void BindKeyboard();
    // Amounts shown grouped by thousands and right-aligned; the texts kept stay as written.
    void ShowAmountsReadably();
    // Searches run column by column, as the first match is chosen; rows matching, each once.
    std::vector<int> MatchingClientRows() const;
    void ShowSearchResult(bool Found);

    // Customer selected when the current search began: a search that ends without a match
    // goes back to it rather than leaving a partial match selected.
    std::string fSearchOrigin;
    // The customer the search selected last, and the search text then.
    std::string fSearchSelected;
    std::string fSearchText;
    bool fSearching = false;
    TSearchFocus* fSearchFocus = nullptr; // owned by Recherche_Edit
    // The send path is the session's (session/LClientSession_Unit.h); the window gives it the
    // channel and what a change needs from the grids. Check marks a read asked by the outbox
    // for its own confirmation.
    void CreateSession();
    void CreateOutbox();
    void Transmit(const std::string& Data, const std::string& Id, bool Check);
    TOutbox::TContext ChangeContext(const std::string& Data, const std::string& Id);
    // The accounting channel's traffic told to the read tracker.
    void FollowReads(TClientCommunicator& Channel);
    // A read asked again: its grid's title row shows that it waits.
    void AskAgain(const std::string& Id, bool Check);
    void OutboxChanged();
    void SendAgainToVerify();
    void WithdrawToVerify();
    // A deletion of a payment confirmed by the server (payload "invoice;index"): it may now
    // be undone.
    void PaymentDeletionConfirmed(const std::string& Payload);
    // Rows of the payment grid for the payments of the shown invoice still unconfirmed.
    void ShowPendingPayments();

    // The send path, the outbox and the read tracker, without Qt.
    std::unique_ptr<TClientSession> fSession;
    // Binds the cash windows' menu entries; the window follows what the core tells.
    void BindCash();
    void ListenToSession();
    uint64_t fSessionListener = 0;
    std::unique_ptr<TTimer> fReadsTimer;
    std::unique_ptr<TTimer> fOutboxTimer;
    std::unique_ptr<QLockFile> fOutboxLock;
    std::string fOutboxPath;
    bool fServerSilentShown = false;
    int fSilentTicks = 0;
    // Changes awaiting confirmation at the last count: a drop is told to the user.
    int fLastOutboxCount = 0;
    // The payment grid's last table from the server, and the invoice it belongs to.
    std::string fShownPayments;
    std::string fShownPaymentsInvoice;
    // Set while the window itself changes the payment grid's rows: no selection follows.
    bool fEditingPaymentRows = false;

    // The user's place kept over "Rafraichir" (corvane_client_unit_keyboard.cpp): before the
    // reload, the selected customer and invoice (by code and number) and the two grids' top
    // rows are remembered; the reply handlers then select them again where they still exist.
    struct TKeptRow {
        std::string Key;
        int TopRow = -1;
    };
    void RememberPlace();
    bool ReselectKept(TMyStringGrid& Grid, TKeptRow& Kept, const std::string& ColName);
    TKeptRow fKeptClient;
    TKeptRow fKeptInvoice;

    // Keys of the statements asked for, by command (corvane_client_unit_protocol.cpp).
    std::map<Protocol::TCommandId, std::string> fStatementKeys;
    TDashboard_Form* fDashboard = nullptr;
};

// Statement key of a customer's country and city ("CAMEROUN-DOUALA", ..., or the country).
std::string StatementKey(const std::string& Pays, const std::string& Ville);

// Reply handlers given to the two channels, and the invoice grid's status colour rule.
void OnReceivePaiements(const std::string& Id, const std::string& Payload);
void OnReceiveGestion(const std::string& Id, const std::string& Payload);
uint32_t InvoiceStatusColor(int Col, int Row);

// The window's one instance; set while it exists.
extern TCorvane_Form* Corvane_Form;

// Module state. The window creates and frees the grids' wrappers and both channels.
extern std::unique_ptr<TMyStringGrid> ClientsGrid;
extern std::unique_ptr<TMyStringGrid> FacturesGrid;
extern std::unique_ptr<TMyStringGrid> PaiementsGrid;
extern std::unique_ptr<TClientCommunicator> ComptaCommunicator;
extern std::unique_ptr<TClientCommunicator> GestionCommunicator;
extern bool ClientsLoaded;
