// The main window's side of the cash windows: the two menu entries that open them, each
// window reading the core's tables and recording through it.
#include <QKeySequence>

#include "app/cash/LBankImport_Unit.h"
#include "app/cash/LSpreadPayment_Unit.h"
#include "app/corvane_client_unit.h"
#include "grid/LMyStringGrid_Unit.h"
#include "session/LClientSession_Unit.h"
#include "text/LString_Manager_unit.h"
#include "toolkit/TMenu.h"
#include "toolkit/TStatusLine.h"

// Runs from BindEvents ahead of BindKeyboard, which gives ImporterReleve_MenuItem its Ctrl+I: both
// items must exist by then, and MenuItem1 before them.
void TCorvane_Form::BindCash()
{
    RepartirReglement_MenuItem = MainMenu1->AddItem(MenuItem1, "&Répartir un règlement…");
    ImporterReleve_MenuItem = MainMenu1->AddItem(MenuItem1, "&Importer un relevé bancaire…");
    RepartirReglement_MenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    RepartirReglement_MenuItem->setShortcutContext(Qt::WindowShortcut);
    addAction(RepartirReglement_MenuItem);
    RepartirReglement_MenuItem->OnClick = [this](QObject* Sender) { RepartirReglement_MenuItemClick(Sender); };
    ImporterReleve_MenuItem->OnClick = [this](QObject* Sender) { ImporterReleve_MenuItemClick(Sender); };
}

void TCorvane_Form::RepartirReglement_MenuItemClick(QObject*)
{
    // Without the grid wrapper the code is empty and meets the same check as a row that holds no
    // customer code.
    const std::string Code = ClientsGrid ? ClientsGrid->GetCurrentRowCell("Client") : std::string();
    if (!StringManager.IsClientCode(Code)) {
        Status_Line->ShowMessage("Répartir un règlement : choisissez d'abord un client.");
        return;
    }
    // A null pointer stops here with a message, while a list with no rows goes on and opens the
    // window without invoices.
    const std::vector<Wire::TInvoiceRow>* Rows = fSession->Tables().InvoicesOf(Code);
    if (!Rows) {
        Status_Line->ShowMessage("Répartir un règlement : les factures du client ne sont pas encore arrivées.");
        return;
    }
    std::vector<std::pair<std::string, std::string>> Invoices;
    // Rows whose number fails the check are left out: of three rows with one refused, two pairs
    // reach the window, in the table's order.
    for (const Wire::TInvoiceRow& Row : *Rows)
        if (StringManager.IsInvoiceNumber(Row.Number))
            Invoices.emplace_back(Row.Number, Row.Date);
    // A customer without a record does not block the window, which then gets an empty name.
    const TCustomerRecord* Customer = fSession->Tables().Customer(Code);
    // No pointer is kept, so each click creates another window, unlike the dashboard's single one.
    auto* Window = new TSpreadPayment_Form(*fSession, this, Code, Customer ? Customer->Name : std::string(), Invoices);
    Window->show();
}

void TCorvane_Form::ImporterReleve_MenuItemClick(QObject*)
{
    // Needs the customer list but no selected customer.
    if (!fSession->Tables().CustomersLoaded()) {
        Status_Line->ShowMessage("Importer un relevé bancaire : la liste des clients n'est pas encore arrivée.");
        return;
    }
    auto* Window = new TBankImport_Form(*fSession, this);
    Window->show();
}
