/*
 * Each question is a command and key pair that moves from the table queue or straight into the
 * pending set, and from there to the answered set, or out of both when it is given up. Session
 * events drive these moves, and each one that ends a read starts the next queued table before
 * OnAnswer is called. The values stay in the session's tables; the getters first check the
 * answered set, then read them there.
 */
#include "session/LLookups_Unit.h"

#include <algorithm>

#include "session/LClientSession_Unit.h"
#include "text/LString_Manager_unit.h"

using Protocol::TCommandId;

TLookups::TLookups(TClientSession& Session) : fSession(Session)
{
    fListener = fSession.Listen([this](const TClientSession::TEvent& Event) {
        if (!Event.Command)
            return;
        if (Event.Kind == TClientSession::TEvent::TKind::Reply && Event.Aside)
            Answered(*Event.Command, Event.Key);
        else if (Event.Kind == TClientSession::TEvent::TKind::AskedAgain)
            AskedAgain(*Event.Command, Event.Key);
    });
}

TLookups::~TLookups()
{
    // The listener captured this, so it has to go before the sets it uses are destroyed.
    fSession.StopListening(fListener);
    // Nobody waits for what is still asked.
    for (const TName& Name : fPending)
        fSession.ForgetAside(Name.first, Name.second);
}

void TLookups::AskRemaining(const std::string& Invoice) { Ask(TCommandId::PavePaiements, Invoice); }
void TLookups::AskInvoice(const std::string& Invoice) { Ask(TCommandId::InfoComptaFacture, Invoice); }
void TLookups::AskCustomerInvoices(const std::string& Code) { Ask(TCommandId::GrilleFactures, Code); }
void TLookups::AskPayments(const std::string& Invoice) { Ask(TCommandId::GrillePaiements, Invoice); }

void TLookups::Ask(TCommandId Command, const std::string& Key)
{
    const TName Name(Command, Key);
    // An answered name is not asked again, so its value is not refreshed from here. A name given
    // up is in neither set and may be asked anew.
    if (Key.empty() || fPending.contains(Name) || fAnswered.contains(Name))
        return;
    if (Command == TCommandId::GrilleFactures || Command == TCommandId::GrillePaiements) {
        if (std::find(fTablesQueued.begin(), fTablesQueued.end(), Name) == fTablesQueued.end())
            fTablesQueued.push_back(Name);
        NextTable();
        return;
    }
    fPending.insert(Name);
    fSession.AskAside(Command, Key);
}

void TLookups::NextTable()
{
    // Both table commands share one slot: a pending GrilleFactures also holds back a queued
    // GrillePaiements.
    for (const TName& Name : fPending)
        if (Name.first == TCommandId::GrilleFactures || Name.first == TCommandId::GrillePaiements)
            return;
    if (fTablesQueued.empty())
        return;
    // A copy, since the erase below destroys the queue's element.
    const TName Name = fTablesQueued.front();
    fTablesQueued.erase(fTablesQueued.begin());
    fPending.insert(Name);
    fSession.AskAside(Name.first, Name.second);
}

void TLookups::Answered(TCommandId Command, const std::string& Key)
{
    const TName Name(Command, Key);
    // Events cover the whole session: a reply this object does not await, or one arriving after
    // its read was given up, stops here.
    if (!fPending.erase(Name))
        return;
    fAnswered.insert(Name);
    NextTable();
    if (OnAnswer)
        OnAnswer();
}

void TLookups::AskedAgain(TCommandId Command, const std::string& Key)
{
    const TName Name(Command, Key);
    if (!fPending.contains(Name))
        return;
    // With kMaxAsks at 4, a count of 3 leaves the read pending and a count of 4 drops it.
    if (fSession.Reads().Attempts(std::string(Protocol::Name(Command)), Key) < kMaxAsks)
        return;
    // Given up: the window goes on without it.
    fPending.erase(Name);
    // Never lowered, even if the same name is asked later and answered.
    ++fFailed;
    fSession.ForgetAside(Command, Key);
    NextTable();
    if (OnAnswer)
        OnAnswer();
}

// Queued tables count too: one pending and two queued give 3.
int TLookups::Outstanding() const { return static_cast<int>(fPending.size() + fTablesQueued.size()); }

std::optional<std::int64_t> TLookups::Remaining(const std::string& Invoice) const
{
    // The braces build a TName, which selects the const test rather than the two-argument reply
    // handler.
    if (!Answered({TCommandId::PavePaiements, Invoice}))
        return std::nullopt;
    return fSession.Tables().Remaining(Invoice);
}

std::optional<TInvoiceInfo> TLookups::Invoice(const std::string& Invoice) const
{
    if (!Answered({TCommandId::InfoComptaFacture, Invoice}))
        return std::nullopt;
    return fSession.Tables().InvoiceInfo(Invoice);
}

std::optional<std::vector<std::pair<std::string, std::string>>>
TLookups::CustomerInvoices(const std::string& Code) const
{
    if (!Answered({TCommandId::GrilleFactures, Code}))
        return std::nullopt;
    std::vector<std::pair<std::string, std::string>> List;
    // Null rows after an answer give an empty list, distinct from the nullopt that means not
    // answered yet.
    if (const std::vector<Wire::TInvoiceRow>* Rows = fSession.Tables().InvoicesOf(Code))
        for (const Wire::TInvoiceRow& Row : *Rows)
            if (StringManager.IsInvoiceNumber(Row.Number))
                List.emplace_back(Row.Number, Row.Date);
    return List;
}

std::vector<std::string> TLookups::Notes() const
{
    std::vector<std::string> All;
    // The set is sorted, so notes follow the order of invoice keys, not of replies.
    for (const TName& Name : fAnswered)
        if (Name.first == TCommandId::GrillePaiements)
            if (const std::vector<Wire::TPaymentRow>* Rows = fSession.Tables().PaymentsOf(Name.second))
                for (const Wire::TPaymentRow& Row : *Rows)
                    All.push_back(Row.Note);
    return All;
}

std::optional<std::vector<std::string>> TLookups::PaymentIndexes(const std::string& Invoice) const
{
    if (!Answered({TCommandId::GrillePaiements, Invoice}))
        return std::nullopt;
    std::vector<std::string> Indexes;
    if (const std::vector<Wire::TPaymentRow>* Rows = fSession.Tables().PaymentsOf(Invoice))
        for (const Wire::TPaymentRow& Row : *Rows)
            Indexes.push_back(Row.Index);
    return Indexes;
}
