#pragma once
// TOutbox: the changes sent to the accounting server that no read has shown yet. The
// servers do not promise a reply to a change, so a change is confirmed by the reads that
// follow it: the invoice's payments list one more such payment, or no longer the deleted
// index; the customer's invoices list the invoice, or no longer list it; the note reads
// back. A change still unconfirmed after ConfirmDelayMs makes the outbox ask its read
// again (every ConfirmDelayMs, so the first answer after an outage is the check), and the
// change is sent again only when a read asked at least ConfirmDelayMs after the last
// sending shows it absent: a datagram still on its way is not mistaken for a lost one.
//
// The outbox also keeps, per read command, which keys were asked and when, so that a reply
// (whose payload does not always say what it answers, an empty table for instance) is
// taken for the key it answers only when that is certain.
//
// No Qt: times are milliseconds from the injected clock (wall-clock in the program, so that
// the times saved in the file stay meaningful at the next start). Everything runs on the
// caller's thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "wire/lProtocol_Unit.h"

class TOutbox final {
public:
    // Sends (Id, Payload) to the accounting server. Check is true for a read the outbox
    // asks itself to confirm a change (its reply need not be shown).
    using TSend = std::function<void(const std::string& Id, const std::string& Payload, bool Check)>;
    using TClock = std::function<int64_t()>;

    struct TEntry {
        std::string Id;
        std::string Payload;
        Protocol::TConfirm Confirm = Protocol::TConfirm::None;
        // The key of the confirming read: the invoice for payments, the customer otherwise.
        std::string Key;
        // ADDPAIEMENT: such payments the invoice had before this one; -1 while unknown (the
        // change then waits for a read before it leaves).
        int Baseline = -1;
        // SUPPRPAIEMENT: the deleted row's "date;amount;note", to tell it from another one.
        std::string Row;
        int64_t SentAt = -1; // -1: not sent yet
        int64_t CheckAskedAt = -1;
    };

    // What a change needs beyond its payload.
    struct TContext {
        // ADDPAIEMENT: how many payments alike the shown list of that invoice holds (-1 unknown).
        int ShownCount = -1;
        // SUPPRPAIEMENT: the deleted row's date, amount and note, joined by ';'.
        std::string Row;
        // SUPPRFACTURE: the customer whose invoices show it.
        std::string Customer;

        static TContext Shown(int Count)
        {
            TContext C;
            C.ShownCount = Count;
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
    };

    // What a read reply answers, when that is certain.
    struct TAttribution {
        std::optional<std::string> Key;
        // Asked by the outbox, or a read of a key with a change still awaited.
        bool AskedByOutbox = false;
    };

    TOutbox(TSend Send, TClock Now, int64_t ConfirmDelayMs = 3000);

    // Records a change and sends it (or first asks the read that gives its baseline). A
    // note replaces the customer's note still unconfirmed. Not a change: ignored.
    void Add(const std::string& Id, const std::string& Payload, const TContext& Context);
    void Add(const std::string& Id, const std::string& Payload);

    // The caller's account of its reads: one asked, one withdrawn from the send queue before it left.
    void Asked(const std::string& Id, const std::string& Key, bool ByOutbox);
    void Withdrawn(const std::string& Id, const std::string& Key);

    // A reply from the accounting server. Returns what it answers; confirms, completes or
    // sends again the changes that this read decides.
    TAttribution Reply(const std::string& Id, const std::string& Payload);

    // Asks the confirming reads that are due. The caller runs it about every half delay.
    void Tick();
    // Asks the confirming read of every change sent at least the delay ago, due or not (a
    // new socket after an outage).
    void Recheck();

    // True when reads were asked more than the delay ago and nothing came back since.
    bool ServerSilent() const;

    int Count() const { return static_cast<int>(fEntries.size()); }
    const std::deque<TEntry>& Entries() const { return fEntries; }
    // Payments not yet shown by the server for Invoice, as "date;amount;note", oldest first.
    std::vector<std::string> PendingPayments(const std::string& Invoice) const;
    // True when an unconfirmed payment has the same invoice, amount and note.
    bool HasPendingTwin(const std::string& Invoice, const std::string& Amount, const std::string& Note) const;

    // How many rows of the payment table Table look like Payment ("invoice;date;amount;note"):
    // same invoice, date and note, the same amount whichever decimal mark it uses.
    static int CountAlike(const std::string& Table, const std::string& Payment);

    // Told after every change of the entries (to save them, to show the count).
    std::function<void()> OnChanged;

    // The entries as text, and back. Load replaces the entries; each is checked again by
    // its read before anything is sent. Returns false on a malformed text (nothing loaded).
    std::string Serialize() const;
    bool Load(const std::string& Text);
    // Writes Serialize() to Path through a temporary file renamed over it; false on failure.
    bool SaveTo(const std::string& Path) const;
    // A file that cannot be read is moved aside to Path.illisible (.2, .3, ... when taken),
    // so that saving the empty list does not lose what it held.
    bool LoadFrom(const std::string& Path);

private:
    struct TAsk {
        std::string Key;
        int64_t At = 0;
        bool ByOutbox = false;
    };

    void AskDue(bool Always);
    void Transmit(TEntry& Entry);
    void AskCheck(TEntry& Entry);
    // Evaluates the changes confirmed by the read Id of Key, given its rows and when it was asked.
    void Decide(const std::string& Id, const std::string& Key, const std::string& Payload, int64_t AskedAt);
    void Changed();

    TSend fSend;
    TClock fNow;
    int64_t fDelay;
    std::deque<TEntry> fEntries;
    std::map<std::string, std::deque<TAsk>> fAsks;
    int64_t fFirstAskSinceReply = -1;
};
