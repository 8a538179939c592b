// The main window's side of the cash windows: their reads kept apart from the grids and
// panels, the payments they record and the groups the status line follows, and the two
// menu entries that open them.
#include <algorithm>

#include <QKeySequence>

#include "app/LBankImport_Unit.h"
#include "app/LPaymentGroup_Unit.h"
#include "app/LSpreadPayment_Unit.h"
#include "app/corvane_client_unit.h"
#include "app/corvane_client_unit_look.h"
#include "grid/LMyStringGrid_Unit.h"
#include "session/LOutbox_Unit.h"
#include "text/LString_Manager_unit.h"
#include "toolkit/TMenu.h"
#include "toolkit/TStatusLine.h"
#include "wire/lValues_Unit.h"

using namespace CorvaneClient;
using Protocol::TCommandId;

void TCorvane_Form::BindCash()
{
    fGroups = std::make_unique<TPaymentGroups>();
    RepartirReglement_MenuItem = MainMenu1->AddItem(MenuItem1, "&Répartir un règlement…");
    ImporterReleve_MenuItem = MainMenu1->AddItem(MenuItem1, "&Importer un relevé bancaire…");
    RepartirReglement_MenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    RepartirReglement_MenuItem->setShortcutContext(Qt::WindowShortcut);
    addAction(RepartirReglement_MenuItem);
    RepartirReglement_MenuItem->OnClick = [this](QObject* Sender) { RepartirReglement_MenuItemClick(Sender); };
    ImporterReleve_MenuItem->OnClick = [this](QObject* Sender) { ImporterReleve_MenuItemClick(Sender); };
}

uint64_t TCorvane_Form::AddAsideListener(TAsideListener Listener)
{
    fAsideListeners.emplace_back(++fLastAsideListener, std::move(Listener));
    return fLastAsideListener;
}

void TCorvane_Form::RemoveAsideListener(uint64_t Token)
{
    std::erase_if(fAsideListeners, [Token](const auto& Entry) { return Entry.first == Token; });
}

void TCorvane_Form::TellAsideListeners(const std::string& Id, const std::string& Key, const std::string& Payload)
{
    // A listener may open or close a window meanwhile: they are called from a copy, and each
    // only while it still listens.
    const std::vector<std::pair<uint64_t, TAsideListener>> Listeners = fAsideListeners;
    for (const auto& [Token, Listener] : Listeners) {
        const uint64_t Which = Token;
        if (std::any_of(fAsideListeners.begin(), fAsideListeners.end(),
                        [Which](const auto& Entry) { return Entry.first == Which; }))
            Listener(Id, Key, Payload);
    }
}

void TCorvane_Form::AskAside(const std::string& Data, TCommandId Id)
{
    const std::string Name(Protocol::Name(Id));
    fAsideAsks.emplace_back(Name, Data);
    // As a check: it replaces no read of the user's, and none of theirs replaces it.
    Transmit(Data, Name, true);
}

std::optional<std::string> TCorvane_Form::TakeAside(const std::string& Id, const std::string& Payload,
                                                    const std::optional<std::string>& Attributed)
{
    std::optional<std::string> Key;
    const std::optional<TCommandId> Command = Protocol::IdOf(Id);
    if (Command == TCommandId::PavePaiements)
        Key = std::string(Wire::FieldOf(Payload, 1));
    else if (Command == TCommandId::InfoComptaFacture) {
        // Our server repeats the number; the documented reply need not, and is then taken
        // for the oldest one asked (the server answers in order).
        const std::string Number(Wire::FieldOf(Payload, 2));
        if (StringManager.IsInvoiceNumber(Number))
            Key = Number;
        else
            for (const auto& [AskedId, AskedKey] : fAsideAsks)
                if (AskedId == Id) {
                    Key = AskedKey;
                    break;
                }
    } else if (Command == TCommandId::GrillePaiements || Command == TCommandId::GrilleFactures)
        // An empty table names no key: only the outbox's account of the reads in flight
        // can tell which one it answers.
        Key = Attributed;
    if (!Key)
        return std::nullopt;
    const auto It = std::find(fAsideAsks.begin(), fAsideAsks.end(), std::make_pair(Id, *Key));
    if (It == fAsideAsks.end())
        return std::nullopt;
    fAsideAsks.erase(It);
    return Key;
}

void TCorvane_Form::FollowPaymentGroup(const std::string& Label, const std::vector<uint64_t>& Serials)
{
    fGroups->Add(Label, Serials);
    OutboxChanged();
}

std::optional<std::vector<std::pair<std::string, std::string>>>
TCorvane_Form::ShownInvoicesOf(const std::string& Code) const
{
    if (!FacturesGrid || FacturesGrid->FixedCellColor != kLoadedColor)
        return std::nullopt;
    std::vector<std::pair<std::string, std::string>> Invoices;
    for (int Row = FacturesGrid->GetFixedRows(); Row < FacturesGrid->GetRowCount(); ++Row) {
        const std::string Number = FacturesGrid->GetCellByColName("Facture", Row);
        if (!StringManager.IsInvoiceNumber(Number))
            continue;
        // The grid holds another customer's invoices (a selection under way).
        if (FacturesGrid->GetCellByColName("Client", Row) != Code)
            return std::nullopt;
        Invoices.emplace_back(Number, FacturesGrid->GetCellByColName("Date", Row));
    }
    return Invoices;
}

void TCorvane_Form::RepartirReglement_MenuItemClick(QObject*)
{
    const std::string Code = ClientsGrid ? ClientsGrid->GetCurrentRowCell("Client") : std::string();
    if (!StringManager.IsClientCode(Code)) {
        Status_Line->ShowMessage("Répartir un règlement : choisissez d'abord un client.");
        return;
    }
    const auto Invoices = ShownInvoicesOf(Code);
    if (!Invoices) {
        Status_Line->ShowMessage("Répartir un règlement : les factures du client ne sont pas encore arrivées.");
        return;
    }
    auto* Window = new TSpreadPayment_Form(*this, Code, ClientsGrid->GetCurrentRowCell("Societe"), *Invoices);
    Window->show();
}

void TCorvane_Form::ImporterReleve_MenuItemClick(QObject*)
{
    if (!ClientsLoaded) {
        Status_Line->ShowMessage("Importer un relevé bancaire : la liste des clients n'est pas encore arrivée.");
        return;
    }
    auto* Window = new TBankImport_Form(*this);
    Window->show();
}
