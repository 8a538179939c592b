#pragma once
// TOutbox: the changes sent to the accounting server that no read has shown yet. The
// servers do not promise a reply to a change, so a change is confirmed by the reads that
// follow it: the invoice's payments list a row with the payment's fields under an index the
// invoice did not have when the payment was sent, or no longer list the deleted index; the
// customer's invoices list the invoice, or no longer list it; the note reads back. A change
// still unconfirmed after ConfirmDelayMs makes the outbox ask its read again (every
// ConfirmDelayMs, so the first answer after an outage is the check), and the change is sent
// again only when a read asked at least ConfirmDelayMs after the last sending shows it
// absent: a datagram still on its way is not mistaken for a lost one. Sendings are spaced
// further each time and bounded: a change the server keeps not showing becomes "à
// vérifier", is sent no more, and waits for the user to withdraw it or send it again.
//
// The outbox also keeps, per read command, which keys were asked and when, so that a reply
// (whose payload does not always say what it answers, an empty table for instance) is
// taken for the key it answers only when that is certain.
//
// Where the accounting server keeps change keys (asked with EXTENSIONS for each channel,
// AskExtensions), each change carries a random key instead, and only a reply carrying that
// key confirms it ("OK") or refuses it (the server's reason, shown to the user; the change
// leaves the outbox). Reads neither confirm nor send again a keyed change: a colleague's
// payment alike, or a forged table, cannot take its place. Sending a keyed change again is
// always safe (the server applies a key once), so it is sent again, spaced as above, until
// its reply comes; a sending counts against the bound only when the server answered other
// requests meanwhile. Every change's sendings are bounded in time too (kMaxSendSpanMs).
//
// The answer to EXTENSIONS, like any datagram, may be lost: unanswered, the question is
// asked again, spaced further (kExtensionsWaitMs, then twice that), with the read of a change
// held beside it.
// While nobody knows whether the server keeps keys, changes are held (shown as waiting) so
// that none leaves twice in two styles; once the server has let kExtensionsAsks questions go
// unanswered while answering other requests, it is taken for a server without extensions
// and the changes held leave on the documented path, the user being told. A server that
// named CLES is presumed to keep keys (a new socket, a lost answer change nothing) until it
// answers EXTENSIONS without them: then the keyed changes kept move to the documented check
// by reads. Its answer names how long it keeps a key (Protocol::KeyRetentionDays): a keyed
// change made longer ago than that is checked by a read rather than sent again under a key
// the server may have forgotten.
//
// No Qt: times are milliseconds from the injected clock, a monotonic one: nothing but
// differences within one run is used, and entries loaded from the file count as sent long
// ago. Everything runs on the caller's thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "wire/lProtocol_Unit.h"

class TOutbox final {
public:
    // Sends (Id, Payload) to the accounting server. Check is true for a read the outbox
    // asks itself to confirm a change (its reply need not be shown).
    using TSend = std::function<void(const std::string& Id, const std::string& Payload, bool Check)>;
    using TClock = std::function<int64_t()>;

    enum class TState {
        Pending,
        // Not shown by the server after every sending allowed: sent no more until the user says.
        ToVerify
    };

    struct TEntry {
        // Names the entry within this run (for the user's withdraw, send again, delete).
        uint64_t Serial = 0;
        std::string Id;
        std::string Payload;
        Protocol::TConfirm Confirm = Protocol::TConfirm::None;
        // The key of the confirming read: the invoice for payments, the customer otherwise.
        std::string Key;
        // ADDPAIEMENT: the indexes the invoice had before this payment; unknown until a read
        // gives them (the payment then waits for that read before it leaves).
        bool BeforeKnown = false;
        std::set<std::string> Before;
        // ADDPAIEMENT taken over from a file of the first version: how many payments alike
        // the invoice had (-1: none). Used once, for the first read.
        int LegacyBaseline = -1;
        // SUPPRPAIEMENT: the deleted row's "date;amount;note", to tell it from another one.
        std::string Row;
        // SETNOTECLIENT: the text the server had before this edit, when known.
        std::optional<std::string> Replaced;
        // Last sent in this run; nothing when not sent in this run.
        std::optional<int64_t> SentAt;
        // Sent by an earlier run (loaded from the file): long before anything of this run.
        bool SentEarlier = false;
        std::optional<int64_t> CheckAskedAt;
        int Sends = 0;
        TState State = TState::Pending;
        // ADDPAIEMENT the user deleted while unconfirmed: deleted by its index once confirmed.
        bool DeleteOnConfirm = false;
        // The change's key (hexadecimal) when it is sent keyed; empty on the documented path.
        std::string ChangeKey;
        // Made while the server's extensions were being asked: not sent yet.
        bool Held = false;
        // TContext::ChangeKey: used if the change leaves keyed.
        std::string WantedKey;
        // SETNOTECLIENT sent keyed by an earlier run: a read showed the server still has the
        // text it replaced (or already this one), so it may be sent again.
        bool NoteChecked = false;
        // First sent in this run: the sendings' time bound counts from it.
        std::optional<int64_t> FirstSentAt;
        // When the change was made, in seconds since 1970 from the wall clock (kept in the
        // file; 0: unknown, a file of an earlier version): its key's age.
        int64_t MadeAt = 0;
    };

    // What a change needs beyond its payload.
    struct TContext {
        // ADDPAIEMENT: the indexes of the shown payment list of that invoice (unknown: nothing).
        std::optional<std::vector<std::string>> ShownIndexes;
        // SUPPRPAIEMENT: the deleted row's date, amount and note, joined by ';'.
        std::string Row;
        // SUPPRFACTURE: the customer whose invoices show it.
        std::string Customer;
        // SETNOTECLIENT: the customer's note as last read from the server.
        std::optional<std::string> ReplacedNote;
        // The key to send it with where the server keeps keys, instead of a random one: a
        // payment made from a bank line carries a key derived from the line's, so that the
        // same line recorded again (another import, another machine) is applied once.
        std::string ChangeKey;

        static TContext Shown(std::vector<std::string> Indexes)
        {
            TContext C;
            C.ShownIndexes = std::move(Indexes);
            return C;
        }
        static TContext DeletedRow(std::string Row)
        {
            TContext C;
            C.Row = std::move(Row);
            return C;
        }
        static TContext OfCustomer(std::string Code)
        {
            TContext C;
            C.Customer = std::move(Code);
            return C;
        }
        static TContext Replacing(std::string Note)
        {
            TContext C;
            C.ReplacedNote = std::move(Note);
            return C;
        }
    };

    // What a read reply answers, when that is certain.
    struct TAttribution {
        std::optional<std::string> Key;
        // Asked by the outbox, or a read of a key with a change still awaited.
        bool AskedByOutbox = false;
        // The answer to a read the outbox asked for its check, which must not reload what
        // the user is looking at.
        bool Check = false;
    };

    // A payment not yet shown by the server, as the payment grid lists it.
    struct TPendingPayment {
        uint64_t Serial = 0;
        std::string Date, Amount, Note;
        TState State = TState::Pending;
    };

    // What deleting an unconfirmed payment did.
    enum class TWithdrawal {
        NotFound,
        // It had not left (or was sent no more): nothing reaches the server.
        Withdrawn,
        // It may have reached the server: it is deleted by its index once a read shows it.
        AfterConfirmation
    };

    // Sendings of one change at most (spaced by 1, 2, 3... delays), a few minutes in all.
    static constexpr int kMaxSends = 8;
    // A keyed change is applied once however often it is sent: under heavy loss (a third of
    // the datagrams) eight tries fail together one time in two hundred, sixteen almost never.
    // Spaced by 1, 2, 3, then 4 delays at most.
    static constexpr int kMaxKeyedSends = 16;
    static constexpr int kMaxKeyedSpacing = 4;
    // However its sendings were counted, a change sent first this long ago and still not
    // shown (or answered) is sent no more: "à vérifier".
    static constexpr int64_t kMaxSendSpanMs = 5 * 60 * 1000;
    // The first wait for the answer to EXTENSIONS; the question is asked again after it, then
    // after twice it each time.
    static constexpr int64_t kExtensionsWaitMs = 1000;
    // Questions a live server may leave unanswered before it is taken for one without
    // extensions (a lost datagram is not taken for an answer: six in a row are unlikely).
    static constexpr int kExtensionsAsks = 6;

    TOutbox(TSend Send, TClock Now, int64_t ConfirmDelayMs = 3000);

    // Records a change and sends it (or first asks the read that gives its baseline). A
    // note replaces the customer's note still unconfirmed; following and no longer following
    // an invoice replace each other while unconfirmed. Not a change: ignored.
    void Add(const std::string& Id, const std::string& Payload, const TContext& Context);
    void Add(const std::string& Id, const std::string& Payload);

    // The caller's account of its reads: one asked, one withdrawn from the send queue before it left.
    void Asked(const std::string& Id, const std::string& Key, bool ByOutbox);
    void Withdrawn(const std::string& Id, const std::string& Key);

    // A reply from the accounting server. Returns what it answers; confirms, completes or
    // sends again the changes that this read decides.
    TAttribution Reply(const std::string& Id, const std::string& Payload);

    // Asks the server which extensions it speaks: for each new channel (and socket), again
    // until answered. Until called, changes follow the documented protocol alone.
    void AskExtensions();
    // Whether changes are sent keyed.
    bool KeysSpoken() const { return fKeys == TKeys::Spoken; }
    // Changes waiting for the server to say whether it keeps keys.
    int CountHeld() const;
    // How many days the server keeps a key, as it last said.
    int KeyRetentionDays() const { return fRetentionDays; }

    // Seconds since 1970 (the wall clock): when a change is made, to know its key's age
    // across runs. Replaceable for tests.
    TClock WallSeconds;

    // Asks the confirming reads that are due. The caller runs it about every half delay.
    void Tick();
    // Asks the confirming read of every change sent at least the delay ago, due or not (a
    // new socket after an outage).
    void Recheck();

    // The user's answers for a change: withdrawn (nothing more is sent), or sent again with a
    // fresh budget of sendings. False when Serial names no entry.
    bool Withdraw(uint64_t Serial);
    bool SendAgain(uint64_t Serial);
    // The user deletes an unconfirmed payment.
    TWithdrawal DeletePending(uint64_t Serial);

    // True when reads were asked more than the delay ago and nothing came back since.
    bool ServerSilent() const;

    int Count() const { return static_cast<int>(fEntries.size()); }
    int CountToVerify() const;
    const std::deque<TEntry>& Entries() const { return fEntries; }
    // Payments not yet shown by the server for Invoice, oldest first.
    std::vector<TPendingPayment> PendingPayments(const std::string& Invoice) const;
    // True when an unconfirmed payment has the same invoice, date, amount and note.
    bool HasPendingTwin(const std::string& Invoice, const std::string& Date, int64_t Cents,
                        const std::string& Note) const;

    // Told after every change of the entries (to save them, to show the count).
    std::function<void()> OnChanged;
    // Told when a change is confirmed; Index is the payment's index for a payment recorded.
    std::function<void(const TEntry& Entry, const std::string& Index)> OnConfirmed;
    // Told what the user should know: a change to verify, an edit dropped because someone
    // changed the same note since, a change the server refused (French).
    std::function<void(const std::string& Message)> OnNotice;
    // Told when the server refused a keyed change, with its reason; the entry has left.
    std::function<void(const TEntry& Entry, const std::string& Reason)> OnRefused;

    // The entries as text (a version line, then one line per change), and back. Load
    // replaces the entries with the lines it can read; each is checked again by its read
    // before anything is sent. Unreadable lines are returned as they were.
    struct TLoadReport {
        int Loaded = 0;
        std::vector<std::string> BadLines;
        // The first of BadLines is the version line of a version this program does not know.
        bool HeaderAside = false;
    };
    static constexpr const char* kVersionLine = "Corvane-Outbox 3";
    std::string Serialize() const;
    TLoadReport Load(const std::string& Text);
    // Writes Serialize() to Path through a temporary file renamed over it; false on failure.
    bool SaveTo(const std::string& Path) const;
    // Loads Path (a missing file is an empty list). Unreadable lines are written aside to
    // Path.illisible (.2, .3, ... when taken), named in Aside, so that the next save does
    // not lose them.
    struct TFileReport {
        int Loaded = 0;
        int Bad = 0;
        std::string Aside;
    };
    TFileReport LoadFrom(const std::string& Path);
    // Takes Other's entries after its own (a list taken over from another file).
    void Adopt(TOutbox& Other);

private:
    struct TAsk {
        std::string Key;
        int64_t At = 0;
        bool ByOutbox = false;
    };

    enum class TKeys {
        Unused, // not asked: the documented protocol
        Asking, // asked, nothing known yet; changes wait for the answer
        Spoken, // changes carry keys (the server named CLES, and has not said otherwise)
        None    // the server answered without CLES, or let every question go unanswered
    };

    void AskDue(bool Always);
    // Sends a new change (or asks the read it needs first), keyed when the server keeps keys.
    void Start(TEntry& Entry);
    // The answer to EXTENSIONS came, or its wait is over: the changes held go.
    void Release();
    void KeyedReply(const std::string& Id, const std::string& Payload);
    // The answer to EXTENSIONS.
    void ExtensionsAnswered(const std::string& Payload);
    // The question unanswered: asked again when its spacing allows, or given up.
    void ExtensionsUnanswered();
    void SendExtensions();
    // A keyed change goes to the documented check by reads, its indexes, row and replaced
    // note kept (a payment whose indexes were never known cannot be checked: to verify).
    void Unkey(TEntry& Entry, const std::string& Why);
    // Sets the entry aside for the user, with the reason.
    void SetToVerify(TEntry& Entry, const std::string& Reason);
    // True when the entry's sendings have spanned kMaxSendSpanMs.
    bool SpanSpent(const TEntry& Entry) const;
    // True when the entry's key may have been forgotten by the server.
    bool KeyExpired(const TEntry& Entry) const;
    // Sends a keyed change again when its spacing allows; true when it became to verify.
    bool ResendKeyed(TEntry& Entry, bool Always);
    // Tells of the confirmed entries (already out of the list), and deletes the payments the
    // user deleted while they were unconfirmed.
    void Confirmed(const std::vector<std::pair<TEntry, std::string>>& Confirmations);
    void Transmit(TEntry& Entry);
    void AskCheck(TEntry& Entry);
    // The entry's read shows it absent: sends it again when the spacing allows, or sets it
    // aside for the user once its sendings are spent.
    void Absent(TEntry& Entry);
    // Evaluates the changes confirmed by the read Id of Key, given its rows and when it was asked.
    void Decide(const std::string& Id, const std::string& Key, const std::string& Payload,
                std::optional<int64_t> AskedAt);
    void Changed();
    void Notice(const std::string& Message);

    TSend fSend;
    TClock fNow;
    int64_t fDelay;
    uint64_t fNextSerial = 1;
    std::deque<TEntry> fEntries;
    std::map<std::string, std::deque<TAsk>> fAsks;
    std::optional<int64_t> fFirstAskSinceReply;
    std::optional<int64_t> fLastReplyAt;
    TKeys fKeys = TKeys::Unused;
    // The question is open: asked, not answered.
    bool fExtensionsOpen = false;
    std::optional<int64_t> fExtensionsAskedAt;
    // Questions sent since it was opened, and those the server left unanswered while it
    // answered other requests.
    int fExtensionsSends = 0;
    int fExtensionsIgnored = 0;
    int fRetentionDays = Protocol::kDefaultKeyRetentionDays;
};
