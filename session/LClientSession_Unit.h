#pragma once
// TClientSession: the client's core, without Qt, that every window reads and records through.
//
// The send path: every request a window or the outbox makes goes through Transmit, which drops the requests still waiting
// in the channel's queue that the new one supersedes (by the protocol table), tells the
// read tracker and the outbox which reads were asked or withdrawn, and queues the request.
// A change goes through the outbox, which keeps it until a read (or its key's reply) shows
// it on the server. A reply is read by the tracker and the outbox first; the session then
// says what the window should do with it, given what the window shows.
//
// The tables: every reply of the accounting server updates the typed tables last read
// (TLedgerTables: customers and what each owes, invoices, payments, aging), and every
// listener is told what changed, so that a figure is the same in every window at once. A
// payment or deletion confirmed, or refused, from whatever window, has its customer's row
// read again (and the aging, once asked): no window keeps a balance the ledger no longer has.
//
// The windows' own reads ("aside": the cash windows' lookups) go through AskAside: they
// neither supersede nor are superseded, are asked again by the one read tracker, and their
// replies are told to the listeners as aside replies, never to the grids.
//
// Payments are recorded through RecordPayments whatever the window: an identical payment
// already listed or still awaiting confirmation is asked about first (OnAskUser), and
// payments recorded together are followed as one group.
//
// The channel is replaced on a refresh and may be absent (nothing leaves then). Times are
// milliseconds from the injected monotonic clock; everything runs on the caller's thread.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "session/LLedgerTables_Unit.h"
#include "session/LOutbox_Unit.h"
#include "session/LPaymentGroup_Unit.h"
#include "session/LReads_Unit.h"
#include "wire/lProtocol_Unit.h"

class TServerChannel;

class TClientSession final {
public:
    using TClock = std::function<int64_t()>;

    // While the server is silent, a new socket is asked for every this many ticks.
    static constexpr int kRenewEveryTicks = 4;

    TClientSession(const TClock& Now, int64_t ConfirmDelayMs);
    TClientSession(const TClientSession&) = delete;
    TClientSession& operator=(const TClientSession&) = delete;

    TOutbox& Outbox() { return fOutbox; }
    const TOutbox& Outbox() const { return fOutbox; }
    TReadTracker& Reads() { return fReads; }
    const TReadTracker& Reads() const { return fReads; }

    void SetChannel(TServerChannel* Channel) { fChannel = Channel; }
    TServerChannel* Channel() const { return fChannel; }

    // Queues (Id, Data), superseding what the protocol table says it supersedes. Check marks
    // a read asked by the outbox for its own confirmation: it never takes the place of a
    // request of the user's, nor is replaced by one.
    void Transmit(const std::string& Data, const std::string& Id, bool Check);
    void Transmit(Protocol::TCommandId Id, const std::string& Data, bool Check);

    enum class TSendOutcome {
        Sent,
        // A deletion of a payment row that has no index on the server yet: nothing is sent.
        NoIndexYet
    };
    // A request of the user's: a read is transmitted, a change handed to the outbox with the
    // context the window gives (asked only for a change that goes).
    TSendOutcome Send(const std::string& Data, const std::string& Id,
                      const std::function<TOutbox::TContext()>& Context);
    TSendOutcome Send(Protocol::TCommandId Id, const std::string& Data,
                      const std::function<TOutbox::TContext()>& Context = {});

    // A read asked again by the tracker, before it leaves (the window shows that it waits).
    std::function<void(const std::string& Id, const std::string& Payload, bool Check)> OnAskAgain;

    // What the window shows for a read's key: the customer (invoices, note) or the invoice
    // (payments) selected, and whether what it shows for that key is loaded from the server.
    struct TShown {
        std::string Key;
        bool Loaded = false;
    };
    enum class TUse {
        // A check of another key than the one shown, or no command of the protocol: nothing shown.
        Nothing,
        // A check of what is shown: rows updated in place, no selection moves, the panels
        // and the note being typed are left alone.
        InPlace,
        // Shown as a reply to the user's own read.
        Show
    };
    struct TReplyUse {
        TUse Use = TUse::Nothing;
        // The key the reply answers, when certain.
        std::optional<std::string> Key;
        // The answer to a window's aside read that no panel of the main window awaits.
        bool AsideOnly = false;
    };
    // A whole reply of the accounting server. Shown is asked once the outbox has read the
    // reply (a confirmation may have changed what is shown).
    TReplyUse Reply(const std::string& Id, const std::string& Payload,
                    const std::function<TShown(Protocol::TCommandId)>& Shown);

    // Run about every half confirmation delay: the outbox's due checks; says whether the
    // server is silent and whether a new socket should be tried now.
    struct TTick {
        bool Silent = false;
        bool RenewSocket = false;
    };
    TTick Tick();
    // The socket was renewed after a silence: every outstanding read is asked again, the
    // extensions and the checks at once, so the first answer after an outage is a check.
    void SocketRenewed();

    // The changes still queued in the channel, as (Id, Payload), oldest first.
    std::vector<std::pair<std::string, std::string>> QueuedChanges() const;
    // A new channel after a refresh: the reads are forgotten (all that is shown is asked
    // again), the changes still queued on the old one (QueuedChanges(), taken before it went)
    // leave on it first, and the server behind it is asked which extensions it speaks.
    void ChannelRenewed(TServerChannel* Channel, const std::vector<std::pair<std::string, std::string>>& Queued);

    // The tables last read, for every window.
    const TLedgerTables& Tables() const { return fTables; }

    // What a listener is told.
    struct TEvent {
        enum class TKind {
            // A whole reply of the accounting server was read into the tables.
            Reply,
            // A read was asked again (Payload: the read's); the waiting shows it.
            AskedAgain,
            // The outbox or its groups changed.
            Outbox,
            // A window asks that the customer Key be shown (the main window selects it).
            ShowCustomer
        };
        TKind Kind = TKind::Reply;
        std::optional<Protocol::TCommandId> Command;
        // The customer or invoice the reply answers, when certain.
        std::string Key;
        // The answer to an aside read.
        bool Aside = false;
        // The reply could not be read into the tables (the aging read malformed).
        bool Unreadable = false;
        std::string Payload;
    };
    using TListener = std::function<void(const TEvent& Event)>;
    // Listeners are told in the order they came; one may add or remove listeners meanwhile
    // (a window opened or closed), and each is told only while it listens.
    uint64_t Listen(TListener Listener);
    void StopListening(uint64_t Token);

    // A window's own read (PAVEPAIEMENTS, INFOCOMPTAFACTURE, GRILLEFACTURES, GRILLEPAIEMENTS
    // of Key): its reply is told to the listeners as an aside reply.
    void AskAside(Protocol::TCommandId Command, const std::string& Key);
    // Nobody waits for it any more: it is asked no more.
    void ForgetAside(Protocol::TCommandId Command, const std::string& Key);

    // Whether the accounting server named Extension in its answer to EXTENSIONS on the
    // current channel (nothing is known before the answer, nor from a server without any).
    bool Speaks(std::string_view Extension) const;

    // A payment to record: the customer it is for (when the window knows it), the invoice,
    // jj/mm/aaaa, the amount, the note; the key it carries where the server keeps keys
    // (empty: a random one); the invoice's payment indexes read just before, when known.
    struct TPaymentOrder {
        std::string Customer;
        std::string Invoice;
        std::string Date;
        int64_t Cents = 0;
        std::string Note;
        std::string ChangeKey;
        std::optional<std::vector<std::string>> Indexes;
    };
    struct TRecordOptions {
        // Followed as one group on the status line under that label (several payments).
        std::string GroupLabel;
        // Asked after the twins' question and before anything is recorded; false stops.
        std::function<bool()> BeforeRecording;
    };
    // Records the payments, or none when the user declines: a payment identical (invoice,
    // date, amount, note) to one already listed or still awaiting the server's confirmation
    // is asked about first. Returns the outbox serials, in order; empty when nothing was recorded.
    std::vector<uint64_t> RecordPayments(const std::vector<TPaymentOrder>& Orders, const TRecordOptions& Options);
    // The user's yes/no answer to a question (title, question, French); no answer: no.
    std::function<bool(const std::string& Title, const std::string& Question)> OnAskUser;
    // The payments recorded together, followed until the server confirms each.
    TPaymentGroups& Groups() { return fGroups; }
    // Follows those payments (recorded one by one) as one group under Label.
    void FollowGroup(const std::string& Label, const std::vector<uint64_t>& Serials);
    // Told when a change is confirmed or refused, after the core's own follow-up.
    std::function<void(const TOutbox::TEntry& Entry, const std::string& Index)> OnConfirmed;
    std::function<void(const TOutbox::TEntry& Entry, const std::string& Reason)> OnRefused;

    // The customer the main window shows, for the windows that follow it.
    void SetShownCustomer(const std::string& Code) { fShownCustomer = Code; }
    const std::string& ShownCustomer() const { return fShownCustomer; }
    // Asks the main window to show that customer.
    void ShowCustomer(const std::string& Code);

    // Reads the rows of those customers again (their balance changed), and the aging once
    // it has been asked; several changes of one customer ask once.
    void RefreshCustomers(const std::set<std::string>& Codes);

private:
    void Tell(const TEvent& Event);
    // The customer or invoice an aside reply answers, when it answers an aside read.
    std::optional<std::string> TakeAside(const std::string& Id, const std::string& Payload,
                                         const std::optional<std::string>& Attributed);
    // The tables updated from a reply; the key it answers, when known.
    std::string ReadIntoTables(Protocol::TCommandId Command, const std::string& Payload,
                               const std::optional<std::string>& Key, const std::string& Shown);
    // A payment or deletion settled (confirmed or refused): its customer is read again.
    void Settled(const TOutbox::TEntry& Entry);
    void FlushRefresh();

    TServerChannel* fChannel = nullptr;
    TReadTracker fReads;
    TOutbox fOutbox;
    int fSilentTicks = 0;
    TLedgerTables fTables;
    TPaymentGroups fGroups;
    std::string fExtensions;
    // The accounting server's proof of our address (empty: none handed out), carried in
    // front of each request so that long replies come at once.
    std::string fProof;
    // When it was handed out; the server renews its secret daily and honours the one
    // before, so a token is asked for again after kProofAskAgainMs.
    int64_t fProofAt = 0;
    static constexpr int64_t kProofAskAgainMs = 12LL * 3600 * 1000;
    TClock fNow;
    std::string fShownCustomer;
    std::vector<std::pair<uint64_t, TListener>> fListeners;
    uint64_t fLastListener = 0;
    // The aside reads awaiting their replies, as (command, key), oldest first.
    std::vector<std::pair<std::string, std::string>> fAsideAsks;
    // The customer each payment recorded here is for, by outbox serial.
    std::map<uint64_t, std::string> fPaymentCustomers;
    // Customers to read again once the reply or tick at hand is handled.
    std::set<std::string> fRefreshDue;
    bool fAgingAsked = false;
    // Set when a window gives up an aside read while it is being asked again.
    bool fAsideGivenUp = false;
};

// The requests queued in Channel that change data on the server, as (Id, Payload), oldest first.
std::vector<std::pair<std::string, std::string>> PendingChanges(const TServerChannel& Channel);
