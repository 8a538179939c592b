/*
 * Each request passes a size check, a lookup in the protocol's command table and a check of the
 * side it came in on, then goes to one member function through a table of handlers. Handlers
 * validate the payload, call the repository and format its rows; a change with a key runs inside
 * fKeyed instead of directly. Change handlers leave the customer or invoice they touch in
 * fTouchedCustomer or fTouchedInvoice, and once the change is applied TableChanged uses it to
 * refresh one record of the kept customer table. That table is read in place or by the builder,
 * whose answer reaches the queued requests through TableRead.
 */
#include "server/LRequestDispatcher_Unit.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include <QDateTime>

#include "server/LAging_Unit.h"
#include "server/LServerFormat_Unit.h"
#include "server/LServerRepository_Unit.h"
#include "server/LStatements_Unit.h"
#include "wire/lProtocol_Unit.h"
#include "wire/lRecords_Unit.h"
#include "wire/lValues_Unit.h"

namespace {

using namespace ServerFormat;

TDispatchResult Ignored(std::string Why, TDispatchOutcome Outcome = TDispatchOutcome::Ignored)
{
    TDispatchResult Result;
    Result.Outcome = Outcome;
    Result.Problem = std::move(Why);
    return Result;
}

TDispatchResult Reply(std::string Payload)
{
    TDispatchResult Result;
    Result.Outcome = TDispatchOutcome::Reply;
    Result.Payload = std::move(Payload);
    return Result;
}

// A change refused for what it names: no reply in the documented protocol; the reason in
// French for a keyed one.
TDispatchResult Refusal(std::string Why, std::string Reason)
{
    TDispatchResult Result = Ignored(std::move(Why), TDispatchOutcome::Refused);
    Result.Reason = std::move(Reason);
    return Result;
}

// The reply to a change: "OK" once committed, nothing when refused or failed.
TDispatchResult ChangeReply(TChangeResult Change, const char* RefusedWhy, const char* Reason)
{
    // Changed is set for Applied alone, and Handle relies on it to decide whether the kept
    // customer table must follow.
    switch (Change) {
    case TChangeResult::Applied: {
        TDispatchResult Result = Reply(Protocol::OutcomeText({}));
        Result.Changed = true;
        return Result;
    }
    case TChangeResult::Unchanged: return Reply(Protocol::OutcomeText({}));
    case TChangeResult::Refused: return Refusal(RefusedWhy, Reason);
    case TChangeResult::Failed: break;
    }
    return Ignored("database failure, nothing changed", TDispatchOutcome::Failed);
}

// A read the database could not answer gets no reply: an empty or partial table would
// look like real data to the client.
TDispatchResult ReadFailed() { return Ignored("database failure while reading", TDispatchOutcome::Failed); }

// The separator depends on Out having text, so callers must start Out with a non-empty first
// field: an empty first field would vanish and shift the others. Later empty fields are kept: "A",
// then "", then "B" gives "A;;B".
void AddField(std::string& Out, std::string_view Field)
{
    if (!Out.empty())
        Out += ';';
    Out += Field;
}

// Shared by InvoiceTable and InvoiceUpdate, so a refreshed row has the same layout as the row it
// replaces.
void AddInvoiceRecord(std::string& Out, const TInvoiceStanding& Invoice)
{
    Wire::AppendRecord(Out, Wire::RowText(Wire::TInvoiceRow{
                                Invoice.Invoice.CustomerCode, Invoice.Invoice.Number, FormatDate(Invoice.Invoice.Date),
                                FormatAmount(Invoice.Invoice.AmountCents), std::string(StatusWord(Invoice.Status()))}));
}

// Accepts 1 to MaxKey bytes without control characters or the field separator. The cast to
// unsigned char matters where char is signed: bytes of accented letters would otherwise be
// negative, fall below 32 and be refused.
bool IsStatementKey(std::string_view Key)
{
    if (Key.empty() || Key.size() > TRequestDispatcher::MaxKey)
        return false;
    for (char C : Key)
        if (static_cast<unsigned char>(C) < 32 || C == ';' || C == 127)
            return false;
    return true;
}

// Accepts 1 to 999999999 without sign or leading zero, so "0" and "07" are refused. The limit of
// nine digits is what keeps Value inside a 32-bit int. *Index is written only on success.
bool ParseIndex(std::string_view S, int* Index)
{
    if (S.empty() || S.size() > 9 || S[0] == '0')
        return false;
    int Value = 0;
    for (char C : S) {
        if (C < '0' || C > '9')
            return false;
        Value = Value * 10 + (C - '0');
    }
    *Index = Value;
    return true;
}

} // namespace

// The repository is held by reference, here and through fKeyed, so it must outlive the dispatcher.
TRequestDispatcher::TRequestDispatcher(TServerRepository& Repository, TClock Today)
    : fRepository(Repository), fToday(std::move(Today))
{
}

TRequestDispatcher::~TRequestDispatcher() = default;

QDate TRequestDispatcher::Today() const { return fToday ? fToday() : QDate::currentDate(); }

// The checks run from cheapest to dearest, and nothing reaches the repository before the size, the
// command, its side and the form of its key are accepted. A payload of exactly MaxPayload bytes
// still passes.
TDispatchResult TRequestDispatcher::Handle(TServerSide Side, const std::string& Id, const std::string& Payload,
                                           const TLater& Later, const std::string& Source)
{
    if (Payload.size() > MaxPayload)
        return Ignored("payload too long");
    // Which port serves a command is the protocol table's.
    const Protocol::TCommand* Command = Protocol::FindCommand(Id);
    const Protocol::TChannel Channel =
        Side == TServerSide::Compta ? Protocol::TChannel::Compta : Protocol::TChannel::Gestion;
    if (!Command || Command->Channel != Channel)
        return Ignored(Side == TServerSide::Compta ? "unknown command on the accounting port"
                                                   : "unknown command on the management port");
    using enum Protocol::TCommandId;
    // One handler per command, in the order of the protocol's enum.
    static const std::array<THandler, Protocol::kCommandCount> Handlers = [] {
        // The braces set every entry to null, which is how a command left out of the list below is
        // caught by the test on Handler. The pointers are not bound to an object, so one static
        // table serves every dispatcher.
        std::array<THandler, Protocol::kCommandCount> Table{};
        auto Set = [&](Protocol::TCommandId Id, THandler Handler) { Table[static_cast<size_t>(Id)] = Handler; };
        Set(GrilleClients, &TRequestDispatcher::CustomerTable);
        Set(UpdateGrilleClients, &TRequestDispatcher::CustomerUpdate);
        Set(GrilleFactures, &TRequestDispatcher::InvoiceTable);
        Set(UpdateGrilleFactures, &TRequestDispatcher::InvoiceUpdate);
        Set(GrillePaiements, &TRequestDispatcher::PaymentTable);
        Set(PavePaiements, &TRequestDispatcher::ProposedPayment);
        Set(InfoComptaFacture, &TRequestDispatcher::AccountingInvoiceInfo);
        Set(GetNoteClient, &TRequestDispatcher::GetNote);
        Set(SetNoteClient, &TRequestDispatcher::SetNote);
        Set(ReleveClient, &TRequestDispatcher::CustomerStatement);
        Set(RelevePaysVille, &TRequestDispatcher::AreaStatement);
        Set(ListeFacturesEchuesUneSemaine, &TRequestDispatcher::DueInvoices);
        Set(AddFacture, &TRequestDispatcher::AddInvoice);
        Set(AddPaiement, &TRequestDispatcher::AddPayment);
        Set(SupprFacture, &TRequestDispatcher::RemoveInvoice);
        Set(SupprPaiement, &TRequestDispatcher::RemovePayment);
        Set(InfoComptableFacture, &TRequestDispatcher::ManagementInvoiceInfo);
        Set(Extensions, &TRequestDispatcher::ExtensionsSpoken);
        Set(Anteriorite, &TRequestDispatcher::AgingTable);
        return Table;
    }();
    // The index is not range-checked: every command id must stay below kCommandCount.
    const THandler Handler = Handlers[static_cast<size_t>(Command->Id)];
    if (!Handler)
        return Ignored("command of the protocol without a handler");
    std::optional<Protocol::TKeyed> Keyed;
    // Only changes are examined for a key; a read whose payload happens to start like one goes to
    // its handler as it is.
    if (Command->Kind == Protocol::TKind::Change && Protocol::StartsKeyed(Payload)) {
        if (!fKeys.Enabled)
            return Ignored("keyed change while change keys are off");
        // A malformed key stops the request here. Passed on as an unkeyed change, the key's text
        // would be parsed as the first field of the payload.
        Keyed = Protocol::SplitKeyed(Payload);
        if (!Keyed)
            return Ignored("keyed change with a malformed key");
    }
    // Cleared for each request, since a value left by an earlier one would make TableChanged
    // refresh the wrong customer.
    fTouchedCustomer.clear();
    fTouchedInvoice.clear();
    // Points at the caller's argument, so it holds only while the handler runs; CustomerTable
    // copies the function when it has to wait.
    fLater = Later ? &Later : nullptr;
    // A payment recorded under a key: still there, or deleted since (a bank line's key sent
    // again after its payment was deleted would else be told "OK" and record nothing).
    TKeyedChanges::TPaymentKept PaymentKept;
    if (Keyed && Handler == &TRequestDispatcher::AddPayment)
        PaymentKept = [this, &Keyed](int Index) -> std::optional<bool> {
            const std::string Number(Wire::FieldOf(Keyed->Rest, 1));
            const TRows<TPayment> Payments = fRepository.Payments(Number);
            // A failed read is reported as unknown, not as deleted. An empty list is a real answer
            // and gives false below.
            if (!Payments)
                return std::nullopt;
            return std::any_of(Payments->begin(), Payments->end(),
                               [Index](const TPayment& P) { return P.Index == Index; });
        };
    // The handler sees the payload without its key, so handlers need not know about keys. Apply
    // receives it as a callback because it decides whether the change runs at all.
    TDispatchResult Result = Keyed ? fKeyed.Apply(
                                         Keyed->Key, Source, NowSeconds(), fKeys.RetentionDays,
                                         [&] { return (this->*Handler)(Keyed->Rest); }, PaymentKept)
                                   : (this->*Handler)(Payload);
    fLater = nullptr;
    if (Result.Changed)
        TableChanged();
    return Result;
}

// Does nothing without a builder, while a read is under way or when the kept table is valid, so
// callers can call it freely and requests arriving during a read share that read.
void TRequestDispatcher::PrepareTable()
{
    if (!fBuilder || fReadingTable || fTable.Valid())
        return;
    // Set before Build: TableRead resets this flag, and if the answer came before Build returned,
    // setting it afterwards would leave it on and block later reads.
    fReadingTable = true;
    ++fTableReads;
    fChangedWhileReading.clear();
    fBuilder->Build([this](const TCustomerTableSnapshot& Snapshot) { TableRead(Snapshot); });
}

// Brings the kept table up to date after one applied change, or drops it when that cannot be done
// surely. Dropping costs a whole read at the next request but never a wrong reply.
void TRequestDispatcher::TableChanged()
{
    const std::int64_t Count = fRepository.LastChangeCount();
    std::string Code = fTouchedCustomer;
    // The payment handlers and RemoveInvoice know just the invoice number, so its customer is
    // looked up here. If that fails, Code stays empty and the kept table is dropped.
    if (Code.empty() && !fTouchedInvoice.empty()) {
        const TLookup<TInvoiceStanding> Invoice = fRepository.FindInvoice(fTouchedInvoice);
        if (!Invoice.Failed && Invoice.Row)
            Code = Invoice.Row->Invoice.CustomerCode;
    }
    // Recorded even with an empty Code: TableRead then sees that the change cannot be placed and
    // does not keep the table.
    if (fReadingTable)
        fChangedWhileReading.emplace_back(Count, Code);
    // Not an alternative to the case above: a request handled without Later reads the table in
    // place, so a valid table can exist while the builder is still reading.
    if (!fTable.Valid())
        return;
    // Only the very next count is this change alone: any other, another server changed
    // the database too, and the table is read again when next asked.
    if (Code.empty() || Count != fTable.ChangeCount() + 1 || !UpdateTableRecord(Code, Count))
        fTable.Clear();
}

// Reads the customer's balance again rather than computing it from the change. A customer without
// a row is passed on as no record. False means the read failed and the table was left as it was,
// so the callers clear it.
bool TRequestDispatcher::UpdateTableRecord(const std::string& Code, std::int64_t Count)
{
    const TLookup<TCustomerBalance> Balance = fRepository.CustomerBalance(Code);
    if (Balance.Failed)
        return false;
    fTable.Update(Code, Balance.Row ? std::optional<std::string>(CustomerTableRecord(*Balance.Row)) : std::nullopt,
                  Count);
    return true;
}

// Receives the builder's answer. The flag and both lists are reset before any waiting request is
// answered, so a callback that sends a new request finds the dispatcher ready and cannot alter the
// list being walked.
void TRequestDispatcher::TableRead(const TCustomerTableSnapshot& Snapshot)
{
    fReadingTable = false;
    std::vector<TLater> Waiting = std::move(fTablesWaiting);
    fTablesWaiting.clear();
    const std::vector<std::pair<std::int64_t, std::string>> Changes = std::move(fChangedWhileReading);
    fChangedWhileReading.clear();
    TDispatchResult Result;
    if (!Snapshot.Ok) {
        Result = ReadFailed();
    } else {
        fTable.Install(Snapshot);
        // The changes applied here while the table was read, on top of it: a record read
        // now is never older than the table. A gap in the counts is another server's change.
        bool Keep = true;
        // With a snapshot at count 40 and changes 40, 41 and 42, the first is skipped and the
        // other two are applied in turn. With 40 and 42 alone, 42 is not 40 + 1, so the loop stops
        // and the table is not kept.
        for (const auto& [Count, Code] : Changes) {
            if (Count <= Snapshot.ChangeCount)
                continue; // counted before the table was read: it is in it
            if (Code.empty() || Count != fTable.ChangeCount() + 1 || !UpdateTableRecord(Code, Count)) {
                Keep = false;
                break;
            }
        }
        // Not kept, the reply is still no older than the requests it answers.
        Result = Reply(fTable.Payload());
        // Cleared only after the payload has gone into the reply; the next request then starts a
        // new read.
        if (!Keep)
            fTable.Clear();
    }
    // Everyone waiting gets the same result, a failed read included, so no request stays pending.
    for (const TLater& Later : Waiting)
        Later(Result);
}

std::int64_t TRequestDispatcher::NowSeconds() const
{
    return fKeys.NowSeconds ? fKeys.NowSeconds() : QDateTime::currentSecsSinceEpoch();
}

// With both extensions on and 30 days of retention, the reply is "CLES;RETENTION=30;ANTERIORITE";
// with aging alone it is "ANTERIORITE".
TDispatchResult TRequestDispatcher::ExtensionsSpoken(const std::string& Payload)
{
    if (!fKeys.Enabled && !fAging)
        return Ignored("EXTENSIONS while every extension is off");
    if (!Payload.empty())
        return Ignored("EXTENSIONS takes no payload");
    std::string Spoken;
    // The keys' retention beside them: a client keeping a change longer checks it by a read.
    if (fKeys.Enabled)
        Spoken = std::string(Protocol::kExtensionKeys) + ";" + std::string(Protocol::kRetentionPrefix) +
                 std::to_string(fKeys.RetentionDays);
    if (fAging)
        Spoken += (Spoken.empty() ? "" : ";") + std::string(Protocol::kExtensionAging);
    return Reply(std::move(Spoken));
}

TDispatchResult TRequestDispatcher::AgingTable(const std::string& Payload)
{
    if (!fAging)
        return Ignored("ANTERIORITE while the aging extension is off");
    if (!Payload.empty())
        return Ignored("ANTERIORITE takes no payload");
    const TRows<TInvoiceStanding> Outstanding = fRepository.OutstandingInvoices();
    // Tests whether the read worked, not whether it found rows: having no outstanding invoice
    // still gets a reply.
    if (!Outstanding)
        return ReadFailed();
    return Reply(Aging::AgingTable(*Outstanding, Today()));
}

// Answers from the kept table when the database's change count still equals the table's. Otherwise
// the request is queued for the builder, or the table is read here when there is no builder or no
// Later.
TDispatchResult TRequestDispatcher::CustomerTable(const std::string& Payload)
{
    if (!Payload.empty())
        return Ignored("GRILLECLIENTS takes no payload");
    if (fTable.Valid()) {
        // Another server sharing the database may have changed it since.
        const TLookup<std::int64_t> Count = fRepository.ChangeCount();
        // Without a count the kept table cannot be shown to be current, so it is not sent; it
        // stays in place for the next request.
        if (Count.Failed || !Count.Row)
            return ReadFailed();
        if (*Count.Row == fTable.ChangeCount())
            return Reply(fTable.Payload());
        fTable.Clear();
    }
    if (fBuilder && fLater) {
        if (fTablesWaiting.size() >= MaxTablesWaiting)
            return Ignored("too many customer tables waiting for their read");
        // Queued before PrepareTable, so that the answer to the read it starts includes this
        // request. If a read is already under way, the request joins it.
        fTablesWaiting.push_back(*fLater);
        PrepareTable();
        TDispatchResult Waiting;
        Waiting.Outcome = TDispatchOutcome::Pending;
        return Waiting;
    }
    ++fTableReads;
    const TCustomerTableSnapshot Snapshot = ReadCustomerTable(fRepository);
    if (!Snapshot.Ok)
        return ReadFailed();
    fTable.Install(Snapshot);
    return Reply(fTable.Payload());
}

// A customer without a balance row is answered with "<code>;del", which tells the client to remove
// the line; otherwise the record is built by the same function UpdateTableRecord uses for the kept
// table.
TDispatchResult TRequestDispatcher::CustomerUpdate(const std::string& Payload)
{
    if (!IsClientCode(Payload))
        return Ignored("UPDATEGRILLECLIENTS needs a customer code");
    const TLookup<TCustomerBalance> Balance = fRepository.CustomerBalance(Payload);
    if (Balance.Failed)
        return ReadFailed();
    if (!Balance.Row)
        return Reply(Payload + ";del");
    return Reply(CustomerTableRecord(*Balance.Row));
}

// A customer with no followed invoices gets an empty payload, which is still a reply and differs
// from the silence after a failed read.
TDispatchResult TRequestDispatcher::InvoiceTable(const std::string& Payload)
{
    if (!IsClientCode(Payload))
        return Ignored("GRILLEFACTURES needs a customer code");
    const TRows<TInvoiceStanding> Invoices = fRepository.FollowedInvoices(Payload);
    if (!Invoices)
        return ReadFailed();
    std::string Out;
    for (const TInvoiceStanding& Invoice : *Invoices)
        AddInvoiceRecord(Out, Invoice);
    return Reply(std::move(Out));
}

// An invoice that is not followed is reported as deleted, with its customer's code in front. For
// an unknown number that first field is empty: ";<number>;del".
TDispatchResult TRequestDispatcher::InvoiceUpdate(const std::string& Payload)
{
    if (!IsInvoiceNumber(Payload))
        return Ignored("UPDATEGRILLEFACTURES needs an invoice number");
    const TLookup<TInvoiceStanding> Found = fRepository.FindInvoice(Payload);
    if (Found.Failed)
        return ReadFailed();
    const std::optional<TInvoiceStanding>& Invoice = Found.Row;
    if (!Invoice || !Invoice->Followed)
        return Reply((Invoice ? Invoice->Invoice.CustomerCode : std::string()) + ";" + Payload + ";del");
    std::string Out;
    AddInvoiceRecord(Out, *Invoice);
    return Reply(std::move(Out));
}

// An unknown or unfollowed invoice gives an empty table without its payments being read. Notes
// pass through TableField here, whereas GetNote sends them as stored.
TDispatchResult TRequestDispatcher::PaymentTable(const std::string& Payload)
{
    if (!IsInvoiceNumber(Payload))
        return Ignored("GRILLEPAIEMENTS needs an invoice number");
    const TLookup<TInvoiceStanding> Invoice = fRepository.FindInvoice(Payload);
    if (Invoice.Failed)
        return ReadFailed();
    std::string Out;
    if (Invoice.Row && Invoice.Row->Followed) {
        const TRows<TPayment> Payments = fRepository.Payments(Payload);
        if (!Payments)
            return ReadFailed();
        for (const TPayment& Payment : *Payments)
            Wire::AppendRecord(Out, Wire::RowText(Wire::TPaymentRow{
                                        Payment.InvoiceNumber, std::to_string(Payment.Index), FormatDate(Payment.Date),
                                        FormatAmount(Payment.AmountCents), TableField(Payment.Note)}));
    }
    return Reply(std::move(Out));
}

// Proposes what is left to pay, never less than zero: a remainder of -2000 cents is sent as the
// amount 0, and so is the answer for an unknown invoice.
TDispatchResult TRequestDispatcher::ProposedPayment(const std::string& Payload)
{
    if (!IsInvoiceNumber(Payload))
        return Ignored("PAVEPAIEMENTS needs an invoice number");
    const TLookup<TInvoiceStanding> Invoice = fRepository.FindInvoice(Payload);
    if (Invoice.Failed)
        return ReadFailed();
    const std::int64_t Remaining = Invoice.Row ? Invoice.Row->RemainingCents() : 0;
    return Reply(Payload + ";" + FormatAmount(Remaining > 0 ? Remaining : 0));
}

// Both replies have six fields: customer code, number, name, date, amount, status. When the
// invoice is not followed, only the number and the status are filled, and the separators keep the
// others in place.
TDispatchResult TRequestDispatcher::AccountingInvoiceInfo(const std::string& Payload)
{
    if (!IsInvoiceNumber(Payload))
        return Ignored("INFOCOMPTAFACTURE needs an invoice number");
    const TLookup<TInvoiceStanding> Found = fRepository.FindInvoice(Payload);
    if (Found.Failed)
        return ReadFailed();
    const std::optional<TInvoiceStanding>& Invoice = Found.Row;
    // The accounting side knows only the invoices it follows; the client asks the
    // management side about the others.
    if (!Invoice || !Invoice->Followed)
        return Reply(";" + Payload + ";;;;Non Suivie");
    std::string Out = Invoice->Invoice.CustomerCode;
    AddField(Out, Payload);
    AddField(Out, TableField(Invoice->CustomerName));
    AddField(Out, FormatDate(Invoice->Invoice.Date));
    AddField(Out, FormatAmount(Invoice->Invoice.AmountCents));
    AddField(Out, StatusWord(Invoice->Status()));
    return Reply(std::move(Out));
}

// The number comes first here, unlike in AccountingInvoiceInfo, and whether the invoice is
// followed plays no part. An unknown number gets the same five fields with the last four empty.
TDispatchResult TRequestDispatcher::ManagementInvoiceInfo(const std::string& Payload)
{
    if (!IsInvoiceNumber(Payload))
        return Ignored("INFOCOMPTABLEFACTURE needs an invoice number");
    const TLookup<TInvoiceStanding> Found = fRepository.FindInvoice(Payload);
    if (Found.Failed)
        return ReadFailed();
    const std::optional<TInvoiceStanding>& Invoice = Found.Row;
    if (!Invoice)
        return Reply(Payload + ";;;;");
    std::string Out = Payload;
    AddField(Out, FormatDate(Invoice->Invoice.Date));
    AddField(Out, Invoice->Invoice.CustomerCode);
    AddField(Out, TableField(Invoice->CustomerName));
    AddField(Out, FormatAmount(Invoice->Invoice.AmountCents));
    return Reply(std::move(Out));
}

// An unknown customer and an empty note give the same reply, "<code>;".
TDispatchResult TRequestDispatcher::GetNote(const std::string& Payload)
{
    if (!IsClientCode(Payload))
        return Ignored("GETNOTECLIENT needs a customer code");
    const TLookup<TCustomer> Customer = fRepository.FindCustomer(Payload);
    if (Customer.Failed)
        return ReadFailed();
    // The note is the last field: it goes back as it was stored, ';' included.
    return Reply(Payload + ";" + (Customer.Row ? Customer.Row->Note : std::string()));
}

// Splits at the first ';' only, so the note may contain more of them: "<code>;a;b" stores "a;b".
// Nothing after the separator is valid too and stores an empty note.
TDispatchResult TRequestDispatcher::SetNote(const std::string& Payload)
{
    const std::size_t Sep = Payload.find(';');
    if (Sep == std::string::npos || !IsClientCode(std::string_view(Payload).substr(0, Sep)))
        return Refusal("SETNOTECLIENT needs a customer code and a note", "code client ou note manquant");
    // Without this code TableChanged could not place the change and would drop the whole kept
    // table for one note.
    fTouchedCustomer = Payload.substr(0, Sep);
    return ChangeReply(fRepository.SetCustomerNote(Payload.substr(0, Sep), Payload.substr(Sep + 1)),
                       "SETNOTECLIENT refused: unknown customer", "client inconnu du serveur Compta");
}

TDispatchResult TRequestDispatcher::CustomerStatement(const std::string& Payload)
{
    if (!IsClientCode(Payload))
        return Ignored("RELEVECLIENT needs a customer code");
    const TLookup<TCustomer> Customer = fRepository.FindCustomer(Payload);
    if (Customer.Failed)
        return ReadFailed();
    if (!Customer.Row)
        return Reply(Statements::UnknownCustomerStatement(Payload, Today()));
    const TRows<TInvoiceStanding> Invoices = fRepository.FollowedInvoices(Payload);
    if (!Invoices)
        return ReadFailed();
    // Runs parallel to Invoices: entry i holds the payments of invoice i, so an invoice without
    // payments must still add its empty list. One failed read abandons the statement.
    std::vector<std::vector<TPayment>> Payments;
    Payments.reserve(Invoices->size());
    for (const TInvoiceStanding& Invoice : *Invoices) {
        TRows<TPayment> Rows = fRepository.Payments(Invoice.Invoice.Number);
        if (!Rows)
            return ReadFailed();
        Payments.push_back(std::move(*Rows));
    }
    return Reply(Statements::CustomerStatement(*Customer.Row, *Invoices, Payments, Today()));
}

// Reads every balance and filters in memory with MatchesStatementKey; the predicate is negated
// because erase_if removes what it matches.
TDispatchResult TRequestDispatcher::AreaStatement(const std::string& Payload)
{
    if (!IsStatementKey(Payload))
        return Ignored("RELEVEPAYSVILLE needs a statement key");
    TRows<TCustomerBalance> Read = fRepository.CustomerBalances();
    if (!Read)
        return ReadFailed();
    std::vector<TCustomerBalance> Balances = std::move(*Read);
    std::erase_if(Balances, [&Payload](const TCustomerBalance& B) {
        return !Wire::MatchesStatementKey(Payload, B.Customer.Country, B.Customer.City);
    });
    return Reply(Statements::AreaStatement(Payload, Balances, Today()));
}

TDispatchResult TRequestDispatcher::DueInvoices(const std::string& Payload)
{
    if (!Payload.empty())
        return Ignored("LISTEFACTURESECHUESUNESEMAINE takes no payload");
    // Taken once, so that the window and the statement's date agree even if midnight passes during
    // the request.
    const QDate Day = Today();
    const TRows<TInvoiceStanding> Due = fRepository.FollowedInvoicesDueBetween(Statements::DueWindowStart(Day), Day);
    if (!Due)
        return ReadFailed();
    return Reply(Statements::DueInvoicesStatement(*Due, Day));
}

// The five fields come in the order ManagementInvoiceInfo sends them. The fourth, the customer's
// name there, is neither checked nor compared.
TDispatchResult TRequestDispatcher::AddInvoice(const std::string& Payload)
{
    const std::vector<std::string_view> Fields = SplitFields(Payload);
    if (Fields.size() != 5)
        return Refusal("ADDFACTURE needs five fields", "facture incomplète");
    const std::string Number(Fields[0]);
    const std::optional<QDate> Date = ParseDate(Fields[1]);
    const std::optional<std::int64_t> Amount = ParseAmount(Fields[4]);
    if (!IsInvoiceNumber(Number) || !Date || !IsClientCode(Fields[2]) || !Amount)
        return Refusal("ADDFACTURE with a malformed number, date, customer code or amount",
                       "numéro, date, code client ou montant de la facture mal formé");
    const TLookup<TInvoiceStanding> Found = fRepository.FindInvoice(Number);
    // A failed lookup is not a refusal: the invoice may exist, so the outcome is Failed and the
    // client is not told that it is unknown.
    if (Found.Failed)
        return ReadFailed();
    const std::optional<TInvoiceStanding>& Invoice = Found.Row;
    if (!Invoice)
        return Refusal("ADDFACTURE refused: invoice unknown to the management side",
                       "facture inconnue du serveur Gestion");
    // The client sends what its panel shows; following an invoice other than the one
    // the user saw would be worse than doing nothing.
    if (Invoice->Invoice.CustomerCode != Fields[2] || Invoice->Invoice.Date != *Date ||
        Invoice->Invoice.AmountCents != *Amount)
        return Refusal("ADDFACTURE refused: customer, date or amount differ from the invoice",
                       "le client, la date ou le montant diffère de la facture");
    fTouchedCustomer = Invoice->Invoice.CustomerCode;
    return ChangeReply(fRepository.FollowInvoice(Number), "ADDFACTURE refused", "facture inconnue du serveur Gestion");
}

// Only the form of the fields is checked here; whether the invoice is followed and the ledger can
// take the amount is left to the repository, which answers Refused.
TDispatchResult TRequestDispatcher::AddPayment(const std::string& Payload)
{
    const Wire::TPaymentRequest Payment = Wire::PaymentOf(Payload);
    if (!Payment.Complete)
        return Refusal("ADDPAIEMENT needs four fields", "paiement incomplet");
    const std::optional<QDate> Date = ParseDate(Payment.Date);
    const std::optional<std::int64_t> Amount = ParseAmount(Payment.Amount);
    if (!IsInvoiceNumber(Payment.Invoice) || !Date || !Amount)
        return Refusal("ADDPAIEMENT with a malformed number, date or amount",
                       "numéro de facture, date ou montant mal formé");
    fTouchedInvoice = Payment.Invoice;
    return ChangeReply(fRepository.AddPayment(Payment.Invoice, *Date, *Amount, Payment.Note),
                       "ADDPAIEMENT refused: invoice not followed, or the ledger at its bound",
                       "facture non suivie par le serveur Compta, ou montant hors des limites du grand livre");
}

// The customer is not in the payload, so only the invoice is noted and TableChanged finds whose it
// is after the change.
TDispatchResult TRequestDispatcher::RemoveInvoice(const std::string& Payload)
{
    if (!IsInvoiceNumber(Payload))
        return Refusal("SUPPRFACTURE needs an invoice number", "numéro de facture mal formé");
    fTouchedInvoice = Payload;
    return ChangeReply(fRepository.UnfollowInvoice(Payload), "SUPPRFACTURE refused", "facture non suivie");
}

TDispatchResult TRequestDispatcher::RemovePayment(const std::string& Payload)
{
    const std::vector<std::string_view> Fields = SplitFields(Payload);
    int Index = 0;
    // The count is tested first because the later conditions read Fields[0] and Fields[1].
    if (Fields.size() != 2 || !IsInvoiceNumber(Fields[0]) || !ParseIndex(Fields[1], &Index))
        return Refusal("SUPPRPAIEMENT needs an invoice number and a payment index",
                       "numéro de facture ou index de paiement mal formé");
    fTouchedInvoice = std::string(Fields[0]);
    return ChangeReply(fRepository.DeletePayment(std::string(Fields[0]), Index), "SUPPRPAIEMENT refused",
                       "paiement inconnu");
}
