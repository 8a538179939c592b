/*
 * Spreads one received amount over a customer's invoices, keeping the split in fAllocation and
 * redrawing the table and totals from it after each change. Normally the constructor asks the
 * server two questions per invoice, and each answer or change of the amount makes Propose compute
 * the split anew. An amount typed on a line goes through CellEdited, which updates fAllocation.
 * Enregistrer checks everything, then sends one payment order per invoice with a share. With
 * fChosen set, as by ForBankLine, Propose does nothing and the finished split goes to that
 * callback. fFilling marks the code's own writes, so they are not taken for typing.
 */
#include "app/cash/LSpreadPayment_Unit.h"

#include <QCheckBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "base/ltrace_unit.h"
#include "session/LClientSession_Unit.h"
#include "session/LLookups_Unit.h"
#include "session/LPaymentInput_Unit.h"
#include "text/LDisplayText_unit.h"
#include "toolkit/TControls.h"
#include "toolkit/TDateEdit.h"
#include "toolkit/TKeyboard.h"
#include "wire/lValues_Unit.h"

namespace {

// Builds a cell the user can select but not edit. The table it is placed in becomes its owner.
QTableWidgetItem* ReadOnly(const std::string& Text, bool Right = false)
{
    auto* Item = new QTableWidgetItem(ToQString(Text));
    Item->setFlags(Item->flags() & ~Qt::ItemIsEditable);
    if (Right)
        Item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return Item;
}

} // namespace

// Builds and connects the widgets, then asks the server and shows a first proposal. With AskServer
// false no question goes out, and ForBankLine supplies the allocation afterwards.
TSpreadPayment_Form::TSpreadPayment_Form(TClientSession& Session, QWidget* Parent, const std::string& Code,
                                         const std::string& Name,
                                         const std::vector<std::pair<std::string, std::string>>& Invoices,
                                         bool AskServer)
    : QDialog(Parent), fSession(Session), fCode(Code), fInvoices(Invoices)
{
    // The dialog deletes itself once closed, whether by recording or cancelling, so a pointer to
    // it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    // Typing meant for this window must never land in the main window's boxes.
    MakeChildWindow(this);
    TakeKeyboardWhenShown(this);
    setWindowTitle(ToQString("Répartir un règlement – " + Code + " " + Name));
    resize(720, 480);

    Montant_Edit = new QLineEdit(this);
    Date_Edit = new TDateEdit(this, 0, 0, 120, 24);
    Date_Edit->SetDate(QDate::currentDate());
    // Placed by hand, the box has no size of its own for the layout.
    Date_Edit->setFixedSize(140, 24);
    Reference_Edit = new QLineEdit(this);
    Reference_Edit->setPlaceholderText(ToQString("n° de chèque, de virement, de transaction"));
    auto* Fields = new QGridLayout;
    Fields->addWidget(new QLabel(ToQString("&Montant reçu"), this), 0, 0);
    Fields->addWidget(Montant_Edit, 0, 1);
    Fields->addWidget(new QLabel(ToQString("Date"), this), 0, 2);
    Fields->addWidget(Date_Edit, 0, 3);
    Fields->addWidget(new QLabel(ToQString("Ré&férence"), this), 1, 0);
    Fields->addWidget(Reference_Edit, 1, 1, 1, 3);
    // The buddies give the & letters something to focus: Alt+M reaches the amount and Alt+F the
    // reference. The grid positions must match those used above, since the labels have no variable
    // of their own.
    static_cast<QLabel*>(Fields->itemAtPosition(0, 0)->widget())->setBuddy(Montant_Edit);
    static_cast<QLabel*>(Fields->itemAtPosition(1, 0)->widget())->setBuddy(Reference_Edit);

    // The four columns follow kColInvoice, kColDate, kColDue and kColAllocated; moving one means
    // changing the constants too.
    Lignes_Table = new QTableWidget(0, 4, this);
    Lignes_Table->setHorizontalHeaderLabels(
        {ToQString("Facture"), ToQString("Date"), ToQString("Reste dû"), ToQString("Affecté")});
    Lignes_Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Lignes_Table->verticalHeader()->hide();
    Lignes_Table->verticalHeader()->setDefaultSectionSize(Lignes_Table->fontMetrics().height() + 8);
    Lignes_Table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing on a cell opens its editor at once, but only on items flagged editable, and ShowLines
    // grants that flag to the allocated column alone.
    Lignes_Table->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::DoubleClicked);

    Total_Label = new QLabel(this);
    Reste_Label = new QLabel(this);
    GarderReste_Check = new QCheckBox(ToQString("&Garder un reste non affecté"), this);
    Message_Label = new QLabel(this);
    Message_Label->setWordWrap(true);
    Enregistrer_Button = new QPushButton(ToQString("&Enregistrer"), this);
    Annuler_Button = new QPushButton(ToQString("Annuler"), this);
    // Enter belongs to the line being edited: recording takes Alt+E or a click.
    Enregistrer_Button->setAutoDefault(false);
    Annuler_Button->setAutoDefault(false);

    auto* Totals = new QHBoxLayout;
    Totals->addWidget(Total_Label);
    Totals->addStretch();
    Totals->addWidget(Reste_Label);
    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(GarderReste_Check);
    Buttons->addStretch();
    Buttons->addWidget(Enregistrer_Button);
    Buttons->addWidget(Annuler_Button);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Fields);
    Layout->addWidget(Lignes_Table, 1);
    Layout->addLayout(Totals);
    Layout->addWidget(Message_Label);
    Layout->addLayout(Buttons);
    setTabOrder(Montant_Edit, Date_Edit->Editor());
    setTabOrder(Date_Edit->Editor(), Reference_Edit);
    setTabOrder(Reference_Edit, Lignes_Table);
    setTabOrder(Lignes_Table, GarderReste_Check);
    setTabOrder(GarderReste_Check, Enregistrer_Button);

    // The table receives F2 itself while it has the focus, so eventFilter has to catch the key
    // there.
    Lignes_Table->installEventFilter(this);
    connect(Montant_Edit, &QLineEdit::textChanged, this, [this] { Propose(); });
    // After the editor has closed: the edit may change other lines.
    connect(Lignes_Table, &QTableWidget::cellChanged, this, [this](int Row, int Col) {
        if (!fFilling)
            QTimer::singleShot(0, this, [this, Row, Col] { CellEdited(Row, Col); });
    });
    connect(Enregistrer_Button, &QPushButton::clicked, this, [this] { Enregistrer(); });
    connect(Annuler_Button, &QPushButton::clicked, this, &QDialog::reject);

    fLookups = std::make_unique<TLookups>(fSession);
    // Set before the first question, so that no answer can arrive without a new proposal following
    // it.
    fLookups->OnAnswer = [this] { Propose(); };
    // The payments each invoice has now: a payment sent is confirmed by an index it did not have.
    for (const auto& [Number, Date] : fInvoices) {
        if (!AskServer)
            break;
        fLookups->AskRemaining(Number);
        fLookups->AskPayments(Number);
    }
    // First drawing, before anything is typed: the amount received counts as zero and the message
    // shows the progress of the answers until Ready.
    Propose();
    Montant_Edit->setFocus();
}

// Defined here, where TLookups is a complete type: the header only declares it, and unique_ptr
// needs the full class to delete it.
TSpreadPayment_Form::~TSpreadPayment_Form() = default;

// Builds the ordinary window without server questions, then puts the proposal in place of its
// split. The order matters: the constructor runs Propose once with nothing received, and fChosen
// and the proposal take over only after that. The window is returned without being shown.
TSpreadPayment_Form* TSpreadPayment_Form::ForBankLine(TClientSession& Session, QWidget* Parent, const std::string& Code,
                                                      std::int64_t Cents, const std::string& Date,
                                                      const std::string& Reference, const Bank::TAllocation& Proposed,
                                                      std::function<void(const Bank::TAllocation&)> Chosen)
{
    std::vector<std::pair<std::string, std::string>> Invoices;
    // The dates are left empty, so the Date column is blank in this mode.
    for (const Bank::TAllocationLine& Line : Proposed.fLines)
        Invoices.emplace_back(Line.fInvoice, std::string());
    auto* Window = new TSpreadPayment_Form(Session, Parent, Code, "", Invoices, false);
    Window->fChosen = std::move(Chosen);
    Window->setWindowTitle(ToQString("Répartir la ligne du relevé – " + Reference));
    // setText emits textChanged, hence Propose; the flag marks these writes as the code's own.
    Window->fFilling = true;
    Window->Montant_Edit->setText(ToQString(FormatCents(Cents)));
    Window->Reference_Edit->setText(ToQString(Reference));
    Window->fFilling = false;
    Window->Date_Edit->SetDate(QDate::fromString(ToQString(Date), QStringLiteral("dd/MM/yyyy")));
    // These values belong to the statement line and stay fixed, but Enregistrer still reads and
    // checks them as if they were typed.
    for (QWidget* Fixed : {static_cast<QWidget*>(Window->Montant_Edit), static_cast<QWidget*>(Window->Date_Edit),
                           static_cast<QWidget*>(Window->Reference_Edit)})
        Fixed->setEnabled(false);
    Window->fAllocation = Proposed;
    // The amount to spread is the whole statement line, whatever figure the proposal carried.
    Window->fAllocation.fReceivedCents = Cents;
    Window->ShowLines();
    Window->ShowTotals();
    // Removes the progress text left by the constructor's Propose, which means nothing when no
    // question was asked.
    Window->Message_Label->clear();
    Window->Lignes_Table->setFocus();
    return Window;
}

bool TSpreadPayment_Form::eventFilter(QObject* Watched, QEvent* Event)
{
    // The table has the focus only while no cell editor is open; inside an editor the focus is on
    // its own box, and F2 takes the normal way.
    if (Watched == Lignes_Table && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_F2 && Lignes_Table->hasFocus()) {
        const int Row = Lignes_Table->currentRow();
        if (Row >= 0) {
            Lignes_Table->setCurrentCell(Row, kColAllocated);
            // An amount not yet known from the server cannot be edited: nothing opens.
            Lignes_Table->editItem(Lignes_Table->item(Row, kColAllocated));
            // Consumed here, or the table would also handle F2 as its own edit key.
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// Each invoice needs both answers: the remaining amount for the split, and the payment indexes for
// the order sent by Enregistrer. With no invoice the result is true at once, and for a bank line
// it is true because nothing was asked.
bool TSpreadPayment_Form::Ready() const
{
    if (fChosen)
        return true;
    for (const auto& [Number, Date] : fInvoices)
        if (!fLookups->Remaining(Number) || !fLookups->PaymentIndexes(Number))
            return false;
    return true;
}

std::string TSpreadPayment_Form::Message() const { return FromQString(Message_Label->text()); }

// The red colour stays on the label until Propose resets the style; CellEdited clears only the
// text.
void TSpreadPayment_Form::Refuse(const std::string& Message)
{
    Message_Label->setStyleSheet(QStringLiteral("color: #b00000"));
    Message_Label->setText(ToQString(Message));
}

// Computes the split from scratch at each change of the amount and each server answer, so shares
// edited by hand before that are replaced.
void TSpreadPayment_Form::Propose()
{
    // A bank line's allocation starts from its proposal, not from the oldest invoices.
    if (fChosen || fFilling)
        return;
    const TAmountInput Amount = ReadTypedAmount(FromQString(Montant_Edit->text()));
    // Text that is not a positive amount counts as zero received; the refusal waits for
    // Enregistrer.
    const std::int64_t Received = Amount.Check == TAmountCheck::Ok && Amount.Cents > 0 ? Amount.Cents : 0;
    std::vector<Bank::TOpenInvoice> Open;
    for (const auto& [Number, Date] : fInvoices) {
        Bank::TOpenInvoice Invoice;
        Invoice.fNumber = Number;
        Invoice.fCustomerCode = fCode;
        // An unreadable date becomes the default TDate, so the invoice is still passed on.
        Invoice.fDate = Wire::ParseDate(Date).value_or(Wire::TDate{});
        // A missing answer counts as nothing due for now. OnAnswer runs Propose again when it
        // comes, and Ready keeps Enregistrer from recording before then.
        Invoice.fRemainingCents = fLookups->Remaining(Number).value_or(0);
        Open.push_back(std::move(Invoice));
    }
    fAllocation = Bank::AllocateOldestFirst(Received, std::move(Open));
    ShowLines();
    ShowTotals();
    Message_Label->setStyleSheet({});
    // There are two questions per invoice: with 3 invoices and 2 answers outstanding, 6 - 2 = 4
    // and the text shows 4/6. Once Ready, the message is emptied.
    Message_Label->setText(
        Ready() ? QString()
                : ToQString("Restes dus et paiements reçus du serveur Compta : " +
                            std::to_string(2 * fInvoices.size() - static_cast<size_t>(fLookups->Outstanding())) + "/" +
                            std::to_string(2 * fInvoices.size()) +
                            (fLookups->Failed() > 0 ? " (le serveur ne répond pas pour certaines factures)" : "")));
}

// Setting items, texts and flags emits cellChanged; fFilling keeps those signals from queuing
// CellEdited.
void TSpreadPayment_Form::ShowLines()
{
    // Items are updated in place: the one being edited may still have its editor open.
    fFilling = true;
    const int Rows = static_cast<int>(fAllocation.fLines.size());
    // Items are created only when the number of lines changes; otherwise a redraw reuses them.
    if (Lignes_Table->rowCount() != Rows) {
        Lignes_Table->setRowCount(Rows);
        for (int Row = 0; Row < Rows; ++Row) {
            for (int Col : {kColInvoice, kColDate, kColDue})
                Lignes_Table->setItem(Row, Col, ReadOnly(""));
            auto* Allocated = new QTableWidgetItem;
            Allocated->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            Lignes_Table->setItem(Row, kColAllocated, Allocated);
        }
        for (int Row = 0; Row < Rows; ++Row)
            Lignes_Table->item(Row, kColDue)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int Row = 0; Row < Rows; ++Row) {
        const Bank::TAllocationLine& Line = fAllocation.fLines[static_cast<size_t>(Row)];
        std::string Date;
        // The split may list the invoices in another order than fInvoices, so the date is found by
        // number and not by row.
        for (const auto& [Number, D] : fInvoices)
            if (Number == Line.fInvoice)
                Date = D;
        // Until the remaining amount is known, the cell shows … and the share cannot be edited, as
        // there is no due to check it against.
        const bool Known = fChosen || fLookups->Remaining(Line.fInvoice).has_value();
        Lignes_Table->item(Row, kColInvoice)->setText(ToQString(Line.fInvoice));
        Lignes_Table->item(Row, kColDate)->setText(ToQString(Date));
        Lignes_Table->item(Row, kColDue)->setText(ToQString(Known ? FormatCents(Line.fDueCents) : "…"));
        QTableWidgetItem* Allocated = Lignes_Table->item(Row, kColAllocated);
        Allocated->setText(ToQString(FormatCents(Line.fCents)));
        Allocated->setFlags(Known ? Allocated->flags() | Qt::ItemIsEditable : Allocated->flags() & ~Qt::ItemIsEditable);
    }
    fFilling = false;
}

void TSpreadPayment_Form::ShowTotals()
{
    Total_Label->setText(ToQString("Total affecté : " + FormatCents(fAllocation.AllocatedCents())));
    Reste_Label->setText(ToQString("Reste : " + FormatCents(fAllocation.RestCents())));
}

// Runs from a zero timer after cellChanged, so the split may have been rebuilt meanwhile: the row
// is checked again before use.
void TSpreadPayment_Form::CellEdited(int Row, int Col)
{
    if (fFilling || Col != kColAllocated || Row < 0 || static_cast<size_t>(Row) >= fAllocation.fLines.size())
        return;
    // A copy, because SetLineCents works on the stored allocation while the refusal quotes the
    // invoice and due as they were.
    const Bank::TAllocationLine Before = fAllocation.fLines[static_cast<size_t>(Row)];
    const std::string Typed = FromQString(Lignes_Table->item(Row, Col)->text());
    const TAmountInput Amount = ReadTypedAmount(Typed);
    // An emptied cell means a share of zero, not an error.
    const std::int64_t Cents = Amount.Check == TAmountCheck::Empty ? 0 : Amount.Cents;
    std::string Refusal;
    if (Amount.Check != TAmountCheck::Ok && Amount.Check != TAmountCheck::Empty)
        Refusal = Before.fInvoice + " : " + Typed + " n'est pas un montant (exemple : 1 000,00).";
    else if (!Bank::SetLineCents(fAllocation, static_cast<size_t>(Row), Cents))
        Refusal = Before.fInvoice + " : " + FormatCents(Cents) + " dépasse le reste dû (" +
                  FormatCents(Before.fDueCents) + ").";
    // Drawn from fAllocation whether the entry was taken or not: text that is not an amount gives
    // way to the stored share.
    ShowLines();
    ShowTotals();
    if (!Refusal.empty())
        Refuse(Refusal);
    else
        Message_Label->clear();
}

bool TSpreadPayment_Form::Enregistrer()
{
    const std::string Typed = FromQString(Montant_Edit->text());
    const TAmountInput Amount = ReadTypedAmount(Typed);
    const std::string Reference =
        FromQString(Reference_Edit->text()).empty() ? std::string() : FromQString(Reference_Edit->text().trimmed());
    const QDate Date = Date_Edit->Date();
    // The checks run in order and only the first failure is shown. With 2 500,00 received and 2
    // 000,00 allocated, the rest of 500,00 is refused until the box is ticked. A split of zero is
    // refused before the rest is looked at, so ticking the box does not get past it.
    std::string Refusal;
    if (Amount.Check != TAmountCheck::Ok || Amount.Cents <= 0)
        Refusal = "Montant reçu : " +
                  (Typed.empty() ? std::string("le montant est vide")
                                 : Typed + " n'est pas un montant (exemple : 2 500,00)") +
                  ".";
    else if (!Date.isValid())
        Refusal = "Date : " + Date_Edit->Text() + " n'est pas une date jj/mm/aaaa.";
    else if (Reference.empty())
        Refusal = "Référence : indiquez le numéro du chèque, du virement ou de la transaction.";
    else if (!Ready())
        Refusal = "Les restes dus de toutes les factures ne sont pas encore arrivés du serveur Compta.";
    else if (fAllocation.AllocatedCents() == 0)
        Refusal = "Aucun montant n'est affecté à une facture.";
    else if (fAllocation.RestCents() != 0 && !GarderReste_Check->isChecked())
        Refusal = "Reste : " + FormatCents(fAllocation.RestCents()) +
                  " n'est affecté à aucune facture. Affectez-le, ou cochez « Garder un reste non affecté ».";
    if (!Refusal.empty()) {
        Refuse(Refusal);
        return false;
    }
    // A bank line ends here: the callback receives the split, and this window sends no payment
    // itself.
    if (fChosen) {
        fChosen(fAllocation);
        accept();
        return true;
    }
    const std::string Day = TDateEdit::FormatDate(Date);
    std::vector<TClientSession::TPaymentOrder> Orders;
    // Invoices without a share yield no order: shares of 1 000,00, 500,00 and 0,00 give two
    // orders, with the same date and reference.
    for (const Bank::TAllocationLine& Line : fAllocation.fLines)
        if (Line.fCents > 0) {
            TClientSession::TPaymentOrder Order;
            Order.Customer = fCode;
            Order.Invoice = Line.fInvoice;
            Order.Date = Day;
            Order.Cents = Line.fCents;
            Order.Note = Reference;
            // The indexes known before this payment; Ready was checked above, so they have
            // arrived.
            Order.Indexes = fLookups->PaymentIndexes(Line.fInvoice);
            Orders.push_back(std::move(Order));
        }
    TClientSession::TRecordOptions Options;
    Options.GroupLabel = "Règlement " + Reference;
    const std::vector<uint64_t> Serials = fSession.RecordPayments(Orders, Options);
    // Without any serial the window stays open with its entries, so the user can try again or
    // cancel.
    if (Serials.empty()) {
        Refuse("Règlement non enregistré.");
        return false;
    }
    Messenger.Trace("Reglement reparti", fCode, Reference, std::to_string(Serials.size()));
    accept();
    return true;
}
