/*
 * Imports a bank statement: reads its lines, proposes the invoices each credit pays and records
 * what the user accepts. LoadFile() picks a reader by content, ReadBytes() parses the bytes, and
 * Lookup() asks the server about the invoices and customers found. Answered() runs as answers
 * come, may ask more, and once nothing is outstanding builds the proposals and sets fReady,
 * without which Accept() and EditLine() refuse. fLines, fProposals and fStates share one index,
 * which is also the table row.
 */
#include "app/cash/LBankImport_Unit.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/cash/LBankCsvPreview_Unit.h"
#include "app/cash/LSpreadPayment_Unit.h"
#include "bank/LBankReaders_Unit.h"
#include "base/ltrace_unit.h"
#include "session/LClientSession_Unit.h"
#include "session/LLookups_Unit.h"
#include "session/LOutbox_Unit.h"
#include "text/LDisplayText_unit.h"
#include "toolkit/TControls.h"
#include "toolkit/TDateEdit.h"
#include "toolkit/TGridCsv.h"
#include "toolkit/TKeyboard.h"
#include "wire/lValues_Unit.h"

namespace {


QColor ConfidenceColor(Bank::TConfidence Confidence)
{
    switch (Confidence) {
    case Bank::TConfidence::Sure: return QColor(0x78, 0xF7, 0x89);     // green
    case Bank::TConfidence::Probable: return QColor(0xFF, 0xBA, 0x73); // orange
    case Bank::TConfidence::ToCheck: return QColor(0xFA, 0x61, 0x5C);  // salmon
    case Bank::TConfidence::None: break;
    }
    return QColor(Qt::white);
}

const char* StateWord(TBankImport_Form::TState State)
{
    using enum TBankImport_Form::TState;
    switch (State) {
    case Open: return "à traiter";
    case Accepted: return "enregistré";
    case Skipped: return "ignoré";
    case Recorded: return "déjà enregistré";
    case Debit: return "débit";
    case Unmatched: return "sans proposition";
    }
    return "";
}

// The matcher's view of what the lookups have brought: unknown invoices, or those whose
// remaining has not come, are not found.
Bank::TLookups MatcherView(const TLookups& Lookups, std::vector<Bank::TCustomerEntry> Customers)
{
    // Both functions below hold a reference to Lookups and read it at each call. A matcher built
    // on this view must therefore be gone before the TLookups is.
    Bank::TLookups L;
    L.fCustomers = std::move(Customers);
    L.fInvoice = [&Lookups](const std::string& Number) -> std::optional<Bank::TOpenInvoice> {
        const auto Info = Lookups.Invoice(Number);
        const auto Due = Lookups.Remaining(Number);
        const auto Date = Info ? Wire::ParseDate(Info->Date) : std::nullopt;
        // An invoice that is not followed, or whose date does not parse, also counts as not found,
        // so the matcher is given complete invoices only.
        if (!Info || !Info->Followed || !Due || !Date)
            return std::nullopt;
        return Bank::TOpenInvoice{Number, Info->Customer, *Date, *Due};
    };
    L.fCustomerInvoices = [&Lookups](const std::string& Code) {
        std::vector<Bank::TOpenInvoice> Out;
        // Until the customer's list has come the result is empty, the same as for a customer
        // without invoices. Answered() therefore waits for the last answer before it makes the
        // proposals shown.
        if (const auto List = Lookups.CustomerInvoices(Code))
            for (const auto& [Number, DateText] : *List) {
                const auto Due = Lookups.Remaining(Number);
                const auto Date = Wire::ParseDate(DateText);
                if (Due && Date)
                    Out.push_back({Number, Code, *Date, *Due});
            }
        return Out;
    };
    return L;
}

} // namespace

TBankImport_Form::TBankImport_Form(TClientSession& Session, QWidget* Parent) : QDialog(Parent), fSession(Session)
{
    // Qt deletes the form when it closes, so it must be created with new, and a plain pointer to
    // it is stale from then on.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    MakeChildWindow(this);
    TakeKeyboardWhenShown(this);
    setWindowTitle(ToQString("Importer un relevé bancaire"));
    resize(1180, 640);

    Ouvrir_Button = new QPushButton(ToQString("&Choisir un fichier…"), this);
    Fichier_Label = new QLabel(this);
    Lignes_Table = new QTableWidget(0, 7, this);
    Lignes_Table->setHorizontalHeaderLabels({ToQString("Date"), ToQString("Montant"), ToQString("Payeur"),
                                             ToQString("Référence"), ToQString("Proposition"), ToQString("Confiance"),
                                             ToQString("État")});
    Lignes_Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Lignes_Table->horizontalHeader()->setStretchLastSection(true);
    Lignes_Table->verticalHeader()->hide();
    Lignes_Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Lignes_Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Lignes_Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Key presses go to the table while it has the focus, so the form has to see them first to
    // give Enter, Space and F2 their meaning here.
    Lignes_Table->installEventFilter(this);
    // One text line per booking: long texts are cut, their whole shows in the tooltip.
    Lignes_Table->setWordWrap(false);
    Lignes_Table->verticalHeader()->setDefaultSectionSize(Lignes_Table->fontMetrics().height() + 8);
    Message_Label = new QLabel(this);
    Message_Label->setWordWrap(true);
    AccepterSurs_Button = new QPushButton(ToQString("Accepter les lignes « sûr »"), this);
    ExporterSansProposition_Button = new QPushButton(ToQString("E&xporter les lignes sans proposition…"), this);
    Fermer_Button = new QPushButton(ToQString("Fermer"), this);
    // Buttons in a QDialog are auto-default, so Enter could press one of them; here Enter must
    // accept the current line.
    for (QPushButton* Button : {Ouvrir_Button, AccepterSurs_Button, ExporterSansProposition_Button, Fermer_Button})
        Button->setAutoDefault(false);
    auto* Top = new QHBoxLayout;
    Top->addWidget(Ouvrir_Button);
    Top->addWidget(Fichier_Label, 1);
    auto* Help =
        new QLabel(ToQString("Entrée : accepter la ligne ; Espace : l'ignorer ; F2 : modifier sa répartition"), this);
    auto* Bottom = new QHBoxLayout;
    Bottom->addWidget(Help);
    Bottom->addStretch();
    Bottom->addWidget(ExporterSansProposition_Button);
    Bottom->addWidget(AccepterSurs_Button);
    Bottom->addWidget(Fermer_Button);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Top);
    Csv_Group = new TBankCsvPreview(this);
    // A changed option parses the bytes in memory again; the file itself is not reopened.
    Csv_Group->OnChanged = [this] { ReadBytes(); };
    Layout->addWidget(Csv_Group);
    Layout->addWidget(Lignes_Table, 1);
    Layout->addWidget(Message_Label);
    Layout->addLayout(Bottom);

    connect(Ouvrir_Button, &QPushButton::clicked, this, [this] {
        const QString Path =
            QFileDialog::getOpenFileName(this, ToQString("Relevé bancaire"), QString(),
                                         ToQString("Relevés (*.csv *.txt *.xml *.sta *.mt940);;Tous les fichiers (*)"));
        if (!Path.isEmpty())
            LoadFile(FromQString(Path));
    });
    connect(AccepterSurs_Button, &QPushButton::clicked, this, [this] { AcceptSure(); });
    connect(ExporterSansProposition_Button, &QPushButton::clicked, this, [this] {
        const QString Path =
            QFileDialog::getSaveFileName(this, ToQString("Lignes sans proposition"),
                                         ToQString(CsvExportName("Releve_sans_proposition")), ToQString("CSV (*.csv)"));
        if (Path.isEmpty())
            return;
        if (ExportUnmatched(FromQString(Path)))
            ShowMessage("Lignes sans proposition exportées dans " + FromQString(Path), false);
        else
            ShowMessage("Le fichier " + FromQString(Path) + " n'a pas pu être écrit.", true);
    });
    connect(Fermer_Button, &QPushButton::clicked, this, &QDialog::reject);

    // The customers last read: the names the payers are matched against.
    for (const TCustomerRecord& Customer : fSession.Tables().Customers())
        fCustomers.push_back({Customer.Code, Customer.Name});
    // Stays off until Answered() has proposals to accept.
    AccepterSurs_Button->setEnabled(false);
}

TBankImport_Form::~TBankImport_Form() = default;

std::string TBankImport_Form::Message() const { return FromQString(Message_Label->text()); }

void TBankImport_Form::ShowMessage(const std::string& Text, bool Refusal)
{
    // The empty style sheet takes away the red left by an earlier refusal.
    Message_Label->setStyleSheet(Refusal ? QStringLiteral("color: #b00000") : QString());
    Message_Label->setText(ToQString(Text));
}

// Depends on nothing but the line's key and the invoice number, with no clock and no random part,
// so the same line paying the same invoice gives the same key after the file is read again. A line
// split over two invoices gets two keys, one for each payment. The 32 hexadecimal digits kept are
// the first 128 bits of the digest.
std::string TBankImport_Form::ChangeKeyOf(const Bank::TBankLine& Line, const std::string& Invoice)
{
    // A change to this text, even to its prefix, would give new keys to lines that already have
    // one.
    const std::string Source = "Corvane-releve;" + Line.fKey + ";" + Invoice;
    const QByteArray Hash = QCryptographicHash::hash(QByteArray::fromStdString(Source), QCryptographicHash::Sha256);
    return Hash.toHex().left(32).toStdString();
}

bool TBankImport_Form::LoadFile(const std::string& Path)
{
    QFile File(ToQString(Path));
    // Emptied before the file is opened, so that a file that cannot be read does not leave the
    // previous statement's lines under the new name.
    fLines.clear();
    fProposals.clear();
    fStates.clear();
    fReady = false;
    fBytes.clear();
    AccepterSurs_Button->setEnabled(false);
    Lignes_Table->setRowCount(0);
    fFileName = FromQString(QFileInfo(File).fileName());
    Fichier_Label->setText(ToQString(Path));
    if (!File.open(QIODevice::ReadOnly)) {
        ShowMessage("Le fichier " + Path + " ne peut pas être lu : " + FromQString(File.errorString()), true);
        return false;
    }
    const QByteArray Bytes = File.readAll();
    fBytes = Bytes.toStdString();
    // The format by the content, whatever the file is called.
    fReader = &Bank::ReaderFor(fBytes);
    fCsv = fReader->TakesCsvOptions;
    if (fCsv) {
        const std::optional<Bank::TCsvOptions> Kept =
            TBankCsvPreview::RememberedOptions(TBankCsvPreview::BankSignature(fBytes));
        // Options kept for this layout go before a guess, since a file with the same first line
        // has already been read with them. They must be in the preview before ReadBytes(), which
        // takes its options from there.
        Csv_Group->Show(Kept ? *Kept : Bank::GuessCsvOptions(fBytes), fBytes);
    }
    Csv_Group->setVisible(fCsv);
    return ReadBytes();
}

// Runs after a load and again at each change of a CSV option. The old lines may not match the new
// ones in number or content, so lines, proposals and states are all thrown away and built again
// from fBytes.
bool TBankImport_Form::ReadBytes()
{
    fLines.clear();
    fProposals.clear();
    fStates.clear();
    fReady = false;
    Lignes_Table->setRowCount(0);
    if (!fReader)
        fReader = &Bank::ReaderFor(fBytes);
    const Bank::TReadResult Read = fReader->Read(fBytes, CsvOptions());
    if (!Read.Ok()) {
        // Nothing of a file with a bad line is taken.
        ShowMessage(Read.fError, true);
        return false;
    }
    // Saved only after a successful read, so that a wrong separator that makes the read fail does
    // not replace the options kept for this bank.
    if (fCsv)
        TBankCsvPreview::RememberOptions(TBankCsvPreview::BankSignature(fBytes), CsvOptions());
    fLines = Read.fLines;
    fStates.assign(fLines.size(), TState::Open);
    // The matcher goes first, because its functions refer to the TLookups that the next line
    // destroys.
    fMatcher.reset();
    fLookups = std::make_unique<TLookups>(fSession);
    fLookups->OnAnswer = [this] { Answered(); };
    fAskedCustomers.clear();
    // A first matcher, with which Lookup() finds customers by the payer's name; Answered()
    // replaces it once the answers are there.
    fMatcher = std::make_unique<Bank::TMatcher>(MatcherView(*fLookups, fCustomers));
    Lookup();
    // Called directly as well, since no answer may ever come: a statement with only debits asks
    // nothing, and its lines must still be sorted and shown.
    Answered();
    return true;
}

const Bank::TCsvOptions& TBankImport_Form::CsvOptions() const { return Csv_Group->Options(); }

void TBankImport_Form::SetCsvOptions(const Bank::TCsvOptions& Options)
{
    // Show() does not call OnChanged, so the bytes have to be read again here. For a format
    // without CSV options the preview just keeps the values.
    Csv_Group->Show(Options, fBytes);
    if (fCsv)
        ReadBytes();
}

// Writes the lines in state Unmatched and no others: skipped, debit and recorded lines stay out.
// Returns false if the file cannot be opened or takes fewer bytes than given.
bool TBankImport_Form::ExportUnmatched(const std::string& Path) const
{
    // The three leading bytes are the UTF-8 byte order mark, by which spreadsheets recognise the
    // encoding and show the accents correctly.
    std::string Csv = "\xEF\xBB\xBF" + CsvField("Ligne") + ";" + CsvField("Date") + ";" + CsvField("Montant") + ";" +
                      CsvField("Payeur") + ";" + CsvField("Libellé") + ";" + CsvField("Référence banque") + ";" +
                      CsvField("Clé") + "\r\n";
    for (size_t I = 0; I < fLines.size(); ++I) {
        if (fStates[I] != TState::Unmatched)
            continue;
        const Bank::TBankLine& L = fLines[I];
        Csv += CsvField(std::to_string(L.fSourceLine)) + ";" + CsvField(Wire::DateText(L.fBookingDate)) + ";" +
               CsvField(Wire::CentsText(L.fAmountCents)) + ";" + CsvField(L.fPayerName) + ";" + CsvField(L.fReference) +
               ";" + CsvField(L.fBankReference) + ";" + CsvField(L.fKey) + "\r\n";
    }
    QFile File(ToQString(Path));
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return File.write(Csv.data(), static_cast<qint64>(Csv.size())) == static_cast<qint64>(Csv.size());
}

// Asks the first round of questions: the invoices named in each credit's reference, and the
// invoices of the customer its payer points to. It only asks; the states and proposals are left to
// Answered().
void TBankImport_Form::Lookup()
{
    for (const Bank::TBankLine& Line : fLines) {
        // Money going out pays no customer invoice, so a debit needs no question.
        if (!Line.fCredit)
            continue;
        const auto Numbers = Bank::InvoiceNumbersIn(Line.fReference);
        for (const std::string& Number : Numbers) {
            // The matcher needs the first two answers, the invoice and what remains on it. The
            // payments give the notes that reveal a line already recorded, and the indexes that
            // Accept() passes on.
            fLookups->AskInvoice(Number);
            fLookups->AskRemaining(Number);
            fLookups->AskPayments(Number);
        }
        // The payer's customer in case no invoice named is known: with no invoice known yet,
        // the proposal is the one by name.
        const Bank::TProposal ByName = fMatcher->Propose(Line);
        if (ByName.fKind == Bank::TProposalKind::Customer) {
            const std::string& Code = ByName.fCustomerCode;
            // Several lines may come from one payer: three credits from the same customer ask for
            // its invoices once. Answered() walks this list to ask for the details.
            if (std::find(fAskedCustomers.begin(), fAskedCustomers.end(), Code) == fAskedCustomers.end()) {
                fAskedCustomers.push_back(Code);
                fLookups->AskCustomerInvoices(Code);
            }
        }
    }
}

// Works in rounds. A customer's list brings new invoice numbers, whose remaining and payments are
// asked here, so Outstanding() can rise again before it reaches 0.
void TBankImport_Form::Answered()
{
    if (!fLookups)
        return;
    // A customer's invoices came: what remains due on each, and their payments' notes.
    for (const std::string& Code : fAskedCustomers)
        if (const auto Invoices = fLookups->CustomerInvoices(Code))
            for (const auto& [Number, Date] : *Invoices) {
                // These questions are repeated at each call, so the two functions must ignore what
                // has already been asked; otherwise Outstanding() would never come down to 0.
                fLookups->AskRemaining(Number);
                fLookups->AskPayments(Number);
            }
    // No proposal is made before the last answer: an invoice whose remaining is still on its way
    // counts as not found, and its line could wrongly appear unmatched.
    if (fLookups->Outstanding() > 0) {
        ShowMessage(std::to_string(fLines.size()) + " lignes lues ; réponses du serveur Compta attendues : " +
                        std::to_string(fLookups->Outstanding()),
                    false);
        return;
    }
    // Everything has come: the proposals, with the lines already recorded recognised.
    fMatcher = std::make_unique<Bank::TMatcher>(MatcherView(*fLookups, fCustomers));
    std::vector<std::string> Notes = fLookups->Notes();
    // Entries of the outbox count as recorded too. With the server's notes alone, a payment
    // accepted here but not yet known there could be proposed a second time.
    for (const TOutbox::TEntry& E : fSession.Outbox().Entries())
        Notes.push_back(E.Payload);
    fMatcher->SetRecordedNotes(Notes);
    fProposals.clear();
    for (size_t I = 0; I < fLines.size(); ++I) {
        // Each line gets a proposal, even one that keeps its state below, because fProposals must
        // have the same index as fLines.
        fProposals.push_back(fMatcher->Propose(fLines[I]));
        using enum Bank::TProposalKind;
        // If this runs again after the user has acted, accepted and skipped lines keep their
        // state. An unmatched line is judged again, since new answers may have brought its
        // invoice.
        if (fStates[I] != TState::Open && fStates[I] != TState::Unmatched)
            continue;
        // The case labels are proposal kinds, brought in by the using enum; the states stay
        // qualified because both enums have a Debit.
        switch (fProposals.back().fKind) {
        case Debit: fStates[I] = TState::Debit; break;
        case AlreadyRecorded: fStates[I] = TState::Recorded; break;
        case Nothing: fStates[I] = TState::Unmatched; break;
        // Whether invoices or only a customer were found, the line waits for the user's decision.
        case Invoices:
        case Customer: fStates[I] = TState::Open; break;
        }
    }
    fReady = true;
    AccepterSurs_Button->setEnabled(true);
    ShowLines();
    int Recorded = 0, Unmatched = 0;
    for (TState S : fStates) {
        // Each comparison adds 1 or 0.
        Recorded += S == TState::Recorded;
        Unmatched += S == TState::Unmatched;
    }
    // Failed reads do not hold back the proposals. Their number is shown because a line without a
    // proposal may merely lack an answer.
    ShowMessage(std::to_string(fLines.size()) + " lignes lues, " + std::to_string(Recorded) + " déjà enregistrée(s), " +
                    std::to_string(Unmatched) + " sans proposition." +
                    (fLookups->Failed() > 0 ? " Le serveur Compta n'a pas répondu pour " +
                                                  std::to_string(fLookups->Failed()) + " lecture(s)."
                                            : ""),
                false);
    // Gives the keys a row to act on, but leaves a row already selected where it is.
    if (Lignes_Table->currentRow() < 0 && Lignes_Table->rowCount() > 0)
        Lignes_Table->setCurrentCell(0, 0);
}

// Fills the whole table again from fLines, fProposals and fStates, so code that changes a state
// has only to call this.
void TBankImport_Form::ShowLines()
{
    Lignes_Table->setRowCount(static_cast<int>(fLines.size()));
    for (size_t I = 0; I < fLines.size(); ++I) {
        const Bank::TBankLine& Line = fLines[I];
        // Skip() does not test fReady, so a redraw can come while fProposals is still empty.
        const Bank::TProposal* Proposal = I < fProposals.size() ? &fProposals[I] : nullptr;
        std::string What;
        // Lists the shares above 0 cents, the ones Accept() would record: shares of 5000, 0 and
        // 2500 cents show two invoices joined by " ; ".
        if (Proposal)
            for (const Bank::TAllocationLine& A : Proposal->fAllocation.fLines)
                if (A.fCents > 0)
                    What += (What.empty() ? "" : " ; ") + A.fInvoice + " " + FormatCents(A.fCents);
        if (Proposal && Proposal->fKind == Bank::TProposalKind::Customer)
            What = Proposal->fCustomerCode + " : " + What;
        // Only an open line still needs a decision. For the others the word is empty, which also
        // leaves the cell without a colour below.
        const std::string Confidence =
            Proposal && fStates[I] == TState::Open ? Bank::ConfidenceWord(Proposal->fConfidence) : "";
        // The order must match the seven headers set in the constructor, and columns 1 and 5 are
        // picked out by number below. The minus sign comes from fCredit, not from the amount.
        const std::vector<std::string> Cells = {Wire::DateText(Line.fBookingDate),
                                                (Line.fCredit ? "" : "-") + FormatCents(Line.fAmountCents),
                                                Line.fPayerName,
                                                Line.fReference,
                                                What,
                                                Confidence,
                                                StateWord(fStates[I])};
        for (int Col = 0; Col < static_cast<int>(Cells.size()); ++Col) {
            auto* Item = new QTableWidgetItem(ToQString(Cells[static_cast<size_t>(Col)]));
            Item->setToolTip(Item->text());
            if (Col == 1)
                Item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (Col == 5 && Proposal && !Confidence.empty())
                Item->setBackground(ConfidenceColor(Proposal->fConfidence));
            // The table takes ownership of the item and deletes the one it replaces.
            Lignes_Table->setItem(static_cast<int>(I), Col, Item);
        }
    }
    Lignes_Table->resizeColumnsToContents();
}

// Turns an open line into one payment order for each share above 0 cents and hands them all over
// in a single call. A line of 7500 cents split into 5000 and 2500 makes two orders with the same
// date and note but different change keys.
bool TBankImport_Form::Accept(size_t I)
{
    if (!fReady || I >= fLines.size() || fStates[I] != TState::Open)
        return false;
    const Bank::TBankLine& Line = fLines[I];
    const Bank::TProposal& Proposal = fProposals[I];
    const std::string Day = Wire::DateText(Line.fBookingDate);
    const std::string Note = Bank::NoteForLine(Line);
    std::vector<TClientSession::TPaymentOrder> Orders;
    for (const Bank::TAllocationLine& A : Proposal.fAllocation.fLines)
        if (A.fCents > 0) {
            TClientSession::TPaymentOrder Order;
            Order.Customer = Proposal.fCustomerCode;
            // The invoice's own customer goes before the proposed one, which serves when the
            // invoice is unknown or names no customer.
            if (const auto Info = fLookups->Invoice(A.fInvoice); Info && !Info->Customer.empty())
                Order.Customer = Info->Customer;
            Order.Invoice = A.fInvoice;
            Order.Date = Day;
            Order.Cents = A.fCents;
            Order.Note = Note;
            Order.ChangeKey = ChangeKeyOf(Line, A.fInvoice);
            Order.Indexes = fLookups->PaymentIndexes(A.fInvoice);
            Orders.push_back(std::move(Order));
        }
    // The core asks first about a payment already recorded alike.
    const std::vector<uint64_t> Serials = fSession.RecordPayments(Orders, {});
    // Without a serial nothing was recorded, so the line stays open and can be tried again.
    if (Serials.empty())
        return false;
    // From here on Accept() refuses this line, which keeps it from being recorded twice from this
    // window.
    fStates[I] = TState::Accepted;
    Messenger.Trace("Ligne de releve enregistree", Line.fKey, std::to_string(Serials.size()));
    // Inside AcceptSure() the serials are collected to be followed as one group; a line accepted
    // alone gets a group of its own.
    if (fBatch)
        fBatch->insert(fBatch->end(), Serials.begin(), Serials.end());
    else
        fSession.FollowGroup("Relevé " + fFileName + " ligne " + std::to_string(Line.fSourceLine), Serials);
    ShowLines();
    return true;
}

// Only an open line can be skipped, so an accepted one cannot lose its state. The choice is not
// saved: reading the file again brings the line back.
void TBankImport_Form::Skip(size_t I)
{
    if (I < fStates.size() && fStates[I] == TState::Open) {
        fStates[I] = TState::Skipped;
        ShowLines();
    }
}

int TBankImport_Form::AcceptSure()
{
    int Count = 0;
    std::vector<uint64_t> Serials;
    fBatch = &Serials;
    // Accept() stands last in the condition, so it runs for the sure lines alone and Count grows
    // only when it succeeds. With five sure lines, one of them skipped by the user, Count is at
    // most 4.
    for (size_t I = 0; I < fLines.size(); ++I)
        if (I < fProposals.size() && fProposals[I].fConfidence == Bank::TConfidence::Sure && Accept(I))
            ++Count;
    // The vector is local, so the pointer must be cleared before returning; a later Accept() would
    // otherwise write to a vector that no longer exists.
    fBatch = nullptr;
    fSession.FollowGroup("Relevé " + fFileName + " (lignes « sûr »)", Serials);
    ShowMessage(std::to_string(Count) + " ligne(s) « sûr » enregistrée(s).", false);
    return Count;
}

// Opens the spread window on the line's proposed split, or returns null if the line is not open or
// has no split to edit. The user's choice comes back through the callback and is recorded by the
// same Accept() as the other lines.
QDialog* TBankImport_Form::EditLine(size_t I)
{
    if (!fReady || I >= fLines.size() || fStates[I] != TState::Open || fProposals[I].fAllocation.fLines.empty())
        return nullptr;
    const Bank::TBankLine& Line = fLines[I];
    auto* Window = TSpreadPayment_Form::ForBankLine(
        fSession, this, fProposals[I].fCustomerCode, Line.fAmountCents, Wire::DateText(Line.fBookingDate),
        Bank::NoteForLine(Line), fProposals[I].fAllocation, [this, I](const Bank::TAllocation& Chosen) {
            // Stored first, because Accept() takes the shares from fProposals. If nothing gets
            // recorded, the chosen split remains the line's proposal.
            fProposals[I].fAllocation = Chosen;
            Accept(I);
        });
    // Above this window, which it belongs to.
    Window->setParent(this, Window->windowFlags());
    // Changing the parent hides a widget, so show() has to come after it. Passing the window flags
    // along keeps it a separate window instead of a child drawn inside the form.
    Window->show();
    return Window;
}

bool TBankImport_Form::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == Lignes_Table && Event->type() == QEvent::KeyPress) {
        const int Key = static_cast<QKeyEvent*>(Event)->key();
        // The row serves directly as the line's index, which holds as long as the table is not
        // sorted.
        const int Row = Lignes_Table->currentRow();
        if (Row >= 0 && (Key == Qt::Key_F2 || Key == Qt::Key_M)) {
            EditLine(static_cast<size_t>(Row));
            // Returning true stops the key here, so the table does not act on it as well.
            return true;
        }
        if (Row >= 0 && (Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Space)) {
            if (Key == Qt::Key_Space)
                Skip(static_cast<size_t>(Row));
            else
                Accept(static_cast<size_t>(Row));
            // Moves on whether or not the line was accepted, so pressing Enter repeatedly walks
            // down the statement; on the last row the selection stays.
            if (Row + 1 < Lignes_Table->rowCount())
                Lignes_Table->setCurrentCell(Row + 1, 0);
            return true;
        }
    }
    // Other keys and events go their usual way, so the arrows still move through the table.
    return QDialog::eventFilter(Watched, Event);
}
