// The main window from the keyboard: the search box (case and accents ignored, feedback
// when nothing matches, the next match on Enter or F3), the shortcuts, the tab order that
// follows the day's work, Ctrl+Z for the window unless a text box has its own typing to
// undo, and keeping the user's place over "Rafraichir".
#include <algorithm>
#include <utility>

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>

#include "app/corvane_client_unit.h"
#include "app/corvane_client_unit_debug.h"
#include "grid/LMyStringGrid_Unit.h"
#include "text/LDisplayText_unit.h"
#include "toolkit/TDateEdit.h"
#include "toolkit/TEdit.h"
#include "toolkit/TMenu.h"
#include "toolkit/TPanel.h"
#include "toolkit/TStatusLine.h"
#include "toolkit/TStringGrid.h"

using namespace CorvaneClient;

namespace {

const std::string kNoMatchMessage = "Aucun client ne correspond";
const std::string kChooseFirstMessage =
    "Supprimer Paiement : choisissez d'abord le paiement (flèches ou Espace dans la liste des paiements).";
// The search box's background while its text matches no customer.
const QColor kNoMatchColor(255, 205, 215);

QShortcut* AddShortcut(QWidget* Context, const QKeySequence& Keys, Qt::ShortcutContext Scope)
{
    auto* Shortcut = new QShortcut(Keys, Context);
    Shortcut->setContext(Scope);
    return Shortcut;
}

// Selects Row and raises the grid's select-cell event even when Row is already current, as
// the reply handlers' first-row selection does: the requests that follow a selection go out.
void SelectRowRaising(TMyStringGrid& Grid, int Row)
{
    TStringGrid* Control = Grid.GetGrid();
    if (Row != Grid.GetRow() || !Control->OnSelectCell) {
        Grid.SetRow(Row);
        return;
    }
    bool CanSelect = true;
    Control->OnSelectCell(Control, Grid.GetCol(), Row, CanSelect);
}

} // namespace

// Notes that the search box lost the keyboard: the next search text starts a new search.
// It touches only itself, since the box also loses the keyboard while the window is torn down.
class TSearchFocus final : public QObject {
    Q_DISABLE_COPY_MOVE(TSearchFocus)
public:
    explicit TSearchFocus(QObject* Parent) : QObject(Parent) { }
    bool Left = false;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::FocusOut)
            Left = true;
        return QObject::eventFilter(Watched, Event);
    }
};

// Ctrl+Z belongs to a text box only while the box has typing of its own to undo; otherwise
// the key goes on to the window's shortcut, which puts back the last deleted payment.
class TUndoKeyRouter final : public QObject {
    Q_DISABLE_COPY_MOVE(TUndoKeyRouter)
public:
    explicit TUndoKeyRouter(QObject* Parent) : QObject(Parent) { }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(Event)->matches(QKeySequence::Undo)) {
            const auto* Edit = qobject_cast<QLineEdit*>(Watched);
            if (Edit && (!Edit->isUndoAvailable() || Edit->isReadOnly())) {
                // Not taken by the box: the shortcut fires.
                Event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(Watched, Event);
    }
};

void TCorvane_Form::RememberPlace()
{
    fKeptClient = {};
    fKeptInvoice = {};
    if (!ClientsLoaded || !ClientsGrid || !FacturesGrid)
        return;
    fKeptClient = {ClientsGrid->GetCurrentRowCell("Client"), ClientsGrid->GetTopRow()};
    fKeptInvoice = {FacturesGrid->GetCurrentRowCell("Facture"), FacturesGrid->GetTopRow()};
}

bool TCorvane_Form::ReselectKept(TMyStringGrid& Grid, TKeptRow& Kept, const std::string& ColName)
{
    const TKeptRow Place = std::exchange(Kept, TKeptRow{});
    if (Place.Key.empty())
        return false;
    int Col = -1;
    int Row = -1;
    Grid.FindCell(Place.Key, ColName, Col, Row);
    if (Row < 0)
        return false;
    SelectRowRaising(Grid, Row);
    // Back to the former scroll position, when the selected row stays in view there.
    const int Visible = Grid.GetGrid()->VisibleRowCount();
    if (Place.TopRow >= Grid.GetFixedRows() && Row >= Place.TopRow && Row < Place.TopRow + Visible)
        Grid.SetTopRow(Place.TopRow);
    return true;
}

bool TCorvane_Form::ReselectKeptClient(TMyStringGrid& Grid)
{
    if (ReselectKept(Grid, fKeptClient, "Client"))
        return true;
    // Another customer gets selected: the invoice belonged to the one that is gone.
    fKeptInvoice = {};
    return false;
}

void TCorvane_Form::KeepClientForFirstLoad(const std::string& Code)
{
    fKeptClient = {Code, -1};
    fKeptInvoice = {};
}

bool TCorvane_Form::ReselectKeptInvoice(TMyStringGrid& Grid) { return ReselectKept(Grid, fKeptInvoice, "Facture"); }

void TCorvane_Form::BindKeyboard()
{
    // The window holds the action too: its shortcut then works wherever the focus is in
    // the window, menu closed.
    // The menu lists each item's keys beside it.
    for (const auto& [Item, Keys] : {std::pair{Quitter_MenuItem, QKeySequence(Qt::CTRL | Qt::Key_Q)},
                                     std::pair{TableauDeBord_MenuItem, QKeySequence(Qt::CTRL | Qt::Key_T)},
                                     std::pair{ImporterReleve_MenuItem, QKeySequence(Qt::CTRL | Qt::Key_I)}}) {
        Item->setShortcut(Keys);
        Item->setShortcutContext(Qt::WindowShortcut);
        addAction(Item);
    }

    connect(AddShortcut(this, QKeySequence(Qt::Key_F5), Qt::WindowShortcut), &QShortcut::activated, this,
            [this] { Rafraichir_Button->click(); });
    connect(AddShortcut(this, QKeySequence(Qt::CTRL | Qt::Key_F), Qt::WindowShortcut), &QShortcut::activated, this,
            [this] {
                Recherche_Edit->setFocus(Qt::ShortcutFocusReason);
                Recherche_Edit->selectAll();
            });
    connect(AddShortcut(this, QKeySequence(Qt::Key_F3), Qt::WindowShortcut), &QShortcut::activated, this,
            [this] { RechercheSuivante(this); });
    connect(Recherche_Edit, &QLineEdit::returnPressed, this, [this] { RechercheSuivante(Recherche_Edit); });
    fSearchFocus = new TSearchFocus(Recherche_Edit);
    Recherche_Edit->installEventFilter(fSearchFocus);
    auto* UndoKeys = new TUndoKeyRouter(this);
    for (QLineEdit* Edit : findChildren<QLineEdit*>())
        Edit->installEventFilter(UndoKeys);

    // Delete on the payment grid deletes the payment chosen there, with the button's question.
    connect(AddShortcut(Paiements_StringGrid, QKeySequence(Qt::Key_Delete), Qt::WidgetShortcut), &QShortcut::activated,
            this, [this] {
                if (SupprimerPaiement_Button->isEnabled())
                    SupprimerPaiement_Button->click();
                else
                    Status_Line->ShowMessage(kChooseFirstMessage);
            });

    // Enter anywhere in the payment panel records the payment, as its "Ajouter" would.
    for (Qt::Key Key : {Qt::Key_Return, Qt::Key_Enter})
        connect(AddShortcut(Ajouter_Paiement_Panel, QKeySequence(Key), Qt::WidgetWithChildrenShortcut),
                &QShortcut::activated, this, [this] { Paiement_Ajouter_Button->click(); });

    // The day's work: find a customer, go through its invoices and their payments, record a
    // payment; then the other panels and the banner.
    const std::vector<QWidget*> Order = {Recherche_Edit,      Clients_StringGrid,
                                         Factures_StringGrid, Paiements_StringGrid,
                                         DateEdit1->Editor(), Paiement_Montant_Edit,
                                         PaiementNote_Edit,   Paiement_Ajouter_Button,
                                         AjouterFacture_Edit, NouvelleFactureAjouter_Button,
                                         ReleveClient_Button, RelevePays_Button,
                                         Rafraichir_Button,   Note_client_Edit,
                                         NePlusSuivre_Button, SupprimerPaiement_Button};
    for (size_t I = 1; I < Order.size(); ++I)
        setTabOrder(Order[I - 1], Order[I]);
}

void TCorvane_Form::Quitter_MenuItemClick(QObject*) { close(); }

std::vector<int> TCorvane_Form::MatchingClientRows() const
{
    std::vector<int> Rows;
    const std::string Needle = FoldForSearch(Recherche_Edit->Text());
    if (Needle.empty() || !ClientsGrid)
        return Rows;
    // Column by column: a customer code matching wins over a name matching in an earlier row.
    for (int C = ClientsGrid->GetFixedCols(); C < ClientsGrid->GetColCount(); ++C)
        for (int R = ClientsGrid->GetFixedRows(); R < ClientsGrid->GetRowCount(); ++R)
            if (FoldForSearch(ClientsGrid->GetCell(C, R)).find(Needle) != std::string::npos &&
                std::find(Rows.begin(), Rows.end(), R) == Rows.end())
                Rows.push_back(R);
    return Rows;
}

void TCorvane_Form::ShowSearchResult(bool Found)
{
    QPalette Colours = Recherche_Edit->parentWidget()->palette();
    if (!Found)
        Colours.setColor(QPalette::Base, kNoMatchColor);
    Recherche_Edit->setPalette(Colours);
    if (!Found)
        Status_Line->ShowMessage(kNoMatchMessage);
    else if (Status_Line->Message() == kNoMatchMessage)
        Status_Line->ShowMessage("");
}

void TCorvane_Form::Recherche_EditChange(QObject*)
{
    EnterMethod("TCorvane_Form.Recherche_EditChange");
    if (ClientsGrid) {
        const std::string Text = Recherche_Edit->Text();
        const bool Empty = Text.empty();
        const std::string Current = ClientsGrid->GetCurrentRowCell("Client");
        // A new search begins when the box had lost the keyboard, was empty, got a text that
        // neither extends nor shortens the last one (replaced whole), or when the selection
        // is no longer the search's own; it starts from the customer selected then.
        const bool Related = Text.starts_with(fSearchText) || fSearchText.starts_with(Text);
        if (std::exchange(fSearchFocus->Left, false) || !Related || Current != fSearchSelected)
            fSearching = false;
        if (!fSearching && !Empty)
            fSearchOrigin = Current;
        fSearching = !Empty;
        fSearchText = Text;
        const std::vector<int> Rows = MatchingClientRows();
        if (!Rows.empty()) {
            ClientsGrid->SetRow(Rows.front());
        } else if (!Empty) {
            // A partial match of this search must not stay selected as if it were the
            // answer: back to where the search began, which nothing but the search moved.
            int Col = -1;
            int Row = -1;
            if (!fSearchOrigin.empty())
                ClientsGrid->FindCell(fSearchOrigin, "Client", Col, Row);
            if (Row >= 0 && Row != ClientsGrid->GetRow())
                ClientsGrid->SetRow(Row);
        }
        fSearchSelected = ClientsGrid->GetCurrentRowCell("Client");
        ShowSearchResult(Empty || !Rows.empty());
    }
    ExitMethod("TCorvane_Form.Recherche_EditChange");
}

void TCorvane_Form::RechercheSuivante(QObject*)
{
    if (!ClientsGrid || Recherche_Edit->Text().empty())
        return;
    const std::vector<int> Rows = MatchingClientRows();
    ShowSearchResult(!Rows.empty());
    if (Rows.empty())
        return;
    // The match after the selected customer, in the search's order; from the first again
    // after the last.
    auto It = std::find(Rows.begin(), Rows.end(), ClientsGrid->GetRow());
    const int Next = It == Rows.end() || std::next(It) == Rows.end() ? Rows.front() : *std::next(It);
    ClientsGrid->SetRow(Next);
    // The user went on to this match: a search that fails from here stays on it.
    fSearchOrigin = fSearchSelected = ClientsGrid->GetCurrentRowCell("Client");
}
