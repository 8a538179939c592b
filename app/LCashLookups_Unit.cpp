/*
 * Sends reads to the server through the main form and caches the replies for the cash windows and
 * the bank matcher. Ask drops reads already pending or answered, sends invoice reads at once and
 * queues table reads, which NextTable releases one by one. A reply comes in through the listener
 * to Reply, which moves the read from fPending to fAnswered and fills the map for its command.
 * Tick repeats late reads and gives up on those asked too often. The getters and Lookups read only
 * these maps, so they show what has come so far and send nothing.
 */
#include "app/LCashLookups_Unit.h"

#include <algorithm>
#include <utility>

#include <QDateTime>
#include <QTimer>

#include "app/corvane_client_unit.h"
#include "session/LPaymentInput_Unit.h"
#include "text/LString_Manager_unit.h"

using Protocol::TCommandId;

namespace {

std::string FieldOf(const std::string& Payload, int N) { return StringManager.GetField(Payload, N, ';'); }

std::int64_t NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// The rows of a table reply, five fields each.
std::vector<std::vector<std::string>> Rows(const std::string& Payload)
{
    std::vector<std::vector<std::string>> Out;
    const int Count = Payload.empty() ? 0 : StringManager.CountFields(Payload, ';');
    // Field numbers start at 1 and an incomplete last row is dropped: with 12 fields, rows start
    // at 1 and 6, while 11 would need field 15.
    for (int First = 1; First + 4 <= Count; First += 5) {
        std::vector<std::string> Row;
        for (int N = First; N < First + 5; ++N)
            Row.push_back(FieldOf(Payload, N));
        Out.push_back(std::move(Row));
    }
    return Out;
}

} // namespace

TCashLookups::TCashLookups(TCorvane_Form& Form, QObject* Parent) : QObject(Parent), fForm(Form)
{
    // The listener captures this, so the destructor must remove it, and the form has to outlive
    // this object.
    fListener = fForm.AddAsideListener(
        [this](const std::string& Id, const std::string& Key, const std::string& Payload) { Reply(Id, Key, Payload); });
    fTimer = new QTimer(this);
    // Shorter than AskAgainMs, so a late read is noticed at most about a quarter of a second after
    // it falls due.
    fTimer->setInterval(250);
    connect(fTimer, &QTimer::timeout, this, [this] { Tick(); });
    fTimer->start();
}

TCashLookups::~TCashLookups() { fForm.RemoveAsideListener(fListener); }

void TCashLookups::AskRemaining(const std::string& Invoice) { Ask(TCommandId::PavePaiements, Invoice); }
void TCashLookups::AskInvoice(const std::string& Invoice) { Ask(TCommandId::InfoComptaFacture, Invoice); }
void TCashLookups::AskCustomerInvoices(const std::string& Code) { Ask(TCommandId::GrilleFactures, Code); }
void TCashLookups::AskPayments(const std::string& Invoice) { Ask(TCommandId::GrillePaiements, Invoice); }

void TCashLookups::Ask(TCommandId Command, const std::string& Key)
{
    const auto Name = std::make_pair(Command, Key);
    // A read that was given up is in neither set, so it can be asked afresh; an answered one keeps
    // its first reply for the life of this object.
    if (Key.empty() || fPending.contains(Name) || fAnswered.contains(Name))
        return;
    if (Command == TCommandId::GrilleFactures || Command == TCommandId::GrillePaiements) {
        if (std::find(fTablesQueued.begin(), fTablesQueued.end(), Name) == fTablesQueued.end())
            fTablesQueued.push_back(Name);
        NextTable();
        return;
    }
    fPending[Name] = {Command, Key, NowMs(), 1};
    fForm.AskAside(Key, Command);
}

void TCashLookups::NextTable()
{
    // A pending table of either kind blocks the next one, until its reply comes or Tick gives it
    // up.
    for (const auto& [Name, P] : fPending)
        if (Name.first == TCommandId::GrilleFactures || Name.first == TCommandId::GrillePaiements)
            return;
    if (fTablesQueued.empty())
        return;
    const auto Name = fTablesQueued.front();
    fTablesQueued.erase(fTablesQueued.begin());
    // Entered as pending before it is sent, because Reply ignores what is not pending.
    fPending[Name] = {Name.first, Name.second, NowMs(), 1};
    fForm.AskAside(Name.second, Name.first);
}

void TCashLookups::Tick()
{
    const std::int64_t Now = NowMs();
    bool GaveUp = false;
    for (auto It = fPending.begin(); It != fPending.end();) {
        TPending& P = It->second;
        // With AskAgainMs at 3000 and four asks, an unanswered read goes out at about 0, 3, 6 and
        // 9 seconds and is given up at about 12.
        if (Now - P.AskedAt < AskAgainMs) {
            ++It;
            continue;
        }
        if (P.Asks >= kMaxAsks) {
            ++fFailed;
            GaveUp = true;
            It = fPending.erase(It);
            continue;
        }
        ++P.Asks;
        P.AskedAt = Now;
        fForm.AskAside(P.Key, P.Command);
        ++It;
    }
    // A table given up above has freed the slot, so the queue must move on here or it would stay
    // stuck.
    NextTable();
    // Called once after the loop, however many reads were given up, so a handler that asks more
    // reads does not change fPending under the iterator.
    if (GaveUp && OnAnswer)
        OnAnswer();
}

void TCashLookups::Reply(const std::string& Id, const std::string& Key, const std::string& Payload)
{
    const std::optional<TCommandId> Command = Protocol::IdOf(Id);
    if (!Command)
        return;
    const auto Name = std::make_pair(*Command, Key);
    // Drops replies to reads this object did not ask, second replies to a repeated read, and
    // replies that come after it was given up.
    if (!fPending.erase(Name))
        return;
    fAnswered.insert(Name);
    switch (*Command) {
    case TCommandId::PavePaiements:
        // An amount that does not parse leaves Remaining empty for this invoice, though the read
        // counts as answered and is not repeated.
        if (const auto Cents = AmountCents(FieldOf(Payload, 2)))
            fRemaining[Key] = *Cents;
        break;
    case TCommandId::InfoComptaFacture: {
        TInvoiceInfo Info;
        Info.Customer = FieldOf(Payload, 1);
        Info.Date = FieldOf(Payload, 4);
        Info.Followed = FieldOf(Payload, 6) != "Non Suivie" && StringManager.IsClientCode(Info.Customer);
        fInvoices[Key] = Info;
        break;
    }
    case TCommandId::GrilleFactures: {
        // Taking the reference creates the entry even when no row passes the filter, so
        // CustomerInvoices can tell an empty list from a table that has not come.
        auto& List = fCustomerInvoices[Key];
        for (const auto& Row : Rows(Payload))
            if (Row[0] == Key && StringManager.IsInvoiceNumber(Row[1]))
                List.emplace_back(Row[1], Row[2]);
        break;
    }
    case TCommandId::GrillePaiements: {
        auto& List = fNotes[Key];
        // Notes and indexes are filled row by row together, so the same position in both lists
        // means the same payment.
        auto& Indexes = fIndexes[Key];
        for (const auto& Row : Rows(Payload)) {
            List.push_back(Row[4]);
            Indexes.push_back(Row[1]);
        }
        break;
    }
    default: break;
    }
    // The next table leaves before OnAnswer runs, so Outstanding already reflects it in the
    // handler.
    NextTable();
    if (OnAnswer)
        OnAnswer();
}

std::optional<std::vector<std::string>> TCashLookups::PaymentIndexes(const std::string& Invoice) const
{
    const auto It = fIndexes.find(Invoice);
    if (It == fIndexes.end()) {
        if (fAnswered.contains({TCommandId::GrillePaiements, Invoice}))
            return std::vector<std::string>();
        return std::nullopt;
    }
    return It->second;
}

// Counts table reads still waiting in the queue as well; zero means every read asked was answered
// or given up.
int TCashLookups::Outstanding() const { return static_cast<int>(fPending.size() + fTablesQueued.size()); }

std::optional<std::int64_t> TCashLookups::Remaining(const std::string& Invoice) const
{
    const auto It = fRemaining.find(Invoice);
    return It == fRemaining.end() ? std::nullopt : std::optional<std::int64_t>(It->second);
}

std::optional<TCashLookups::TInvoiceInfo> TCashLookups::Invoice(const std::string& Invoice) const
{
    const auto It = fInvoices.find(Invoice);
    return It == fInvoices.end() ? std::nullopt : std::optional<TInvoiceInfo>(It->second);
}

std::optional<std::vector<std::pair<std::string, std::string>>>
TCashLookups::CustomerInvoices(const std::string& Code) const
{
    const auto It = fCustomerInvoices.find(Code);
    if (It == fCustomerInvoices.end())
        return std::nullopt;
    return It->second;
}

std::vector<std::string> TCashLookups::Notes() const
{
    std::vector<std::string> All;
    for (const auto& [Invoice, Notes] : fNotes)
        All.insert(All.end(), Notes.begin(), Notes.end());
    return All;
}

Bank::TLookups TCashLookups::Lookups(std::vector<Bank::TCustomerEntry> Customers) const
{
    Bank::TLookups L;
    L.fCustomers = std::move(Customers);
    // The lambdas keep this and look in the maps at each call, so replies that come later are
    // seen, but the result must not be used after this object is gone.
    L.fInvoice = [this](const std::string& Number) -> std::optional<Bank::TOpenInvoice> {
        const auto Info = Invoice(Number);
        const auto Due = Remaining(Number);
        const auto Date = Info ? Wire::ParseDate(Info->Date) : std::nullopt;
        // Needs both AskInvoice and AskRemaining to have been answered for the number; either one
        // alone finds nothing.
        if (!Info || !Info->Followed || !Due || !Date)
            return std::nullopt;
        return Bank::TOpenInvoice{Number, Info->Customer, *Date, *Due};
    };
    L.fCustomerInvoices = [this](const std::string& Code) {
        std::vector<Bank::TOpenInvoice> Out;
        if (const auto List = CustomerInvoices(Code))
            for (const auto& [Number, DateText] : *List) {
                const auto Due = Remaining(Number);
                const auto Date = Wire::ParseDate(DateText);
                // The customer's table gives no remaining amount, so a listed invoice appears here
                // only after AskRemaining was answered for it.
                if (Due && Date)
                    Out.push_back({Number, Code, *Date, *Due});
            }
        return Out;
    };
    return L;
}
