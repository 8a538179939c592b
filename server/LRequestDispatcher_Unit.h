#pragma once
// Turns one request (identifier and payload, already reassembled) into its reply payload,
// reading and changing the repository. The accounting commands are served on the "Compta"
// side, INFOCOMPTABLEFACTURE on the "Gestion" side. A request that is malformed, unknown,
// too long or sent to the wrong side is ignored: no reply and no change, with the reason
// in the result for the log. A change is committed before its reply ("OK") is returned.
//
// With the change-key extension on (the default), EXTENSIONS is answered "CLES;RETENTION=<days>" and a
// change whose payload carries a key ("CLE=<key>;...") is applied at most once: its key is
// stored with its outcome in the change's own transaction, a repeated key is answered with
// the first outcome, and a refused change is answered with its reason in French. Keys are
// compared without regard to case (they are hexadecimal digits). A payment's key whose
// payment has been deleted since is answered with a refusal that says so, not with the "OK"
// that recorded it. The outcome of a keyed change that committed nothing (refused, or
// already so) is stored for at most StoredOutcomesPerAddress changes of one source address
// an hour; past it the answer is the same but nothing is stored. Off, keyed changes and
// EXTENSIONS are ignored as a server without the extension ignores them.
//
// The customer table is kept between requests and follows the changes applied here (see
// LCustomerTable_Unit); with a builder set, reading it anew is done off this thread and its
// reply comes later (Pending), other requests being answered meanwhile.
//
// With the aging extension on (SetAging; off unless asked for), EXTENSIONS names it too
// ("ANTERIORITE") and the read ANTERIORITE is served. EXTENSIONS lists the extensions that
// are on and is ignored when none is.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QDate>

#include "server/LCustomerTable_Unit.h"
#include "server/LDispatchResult_Unit.h"
#include "server/LKeyedChanges_Unit.h"

class TServerRepository;

enum class TServerSide {
    Compta,
    Gestion
};

struct TKeySettings {
    bool Enabled = true;
    int RetentionDays = 30; // keys older than this are pruned
    // Seconds since 1970; defaults to the system's clock.
    std::function<std::int64_t()> NowSeconds;
};

class TRequestDispatcher final {
public:
    using TClock = std::function<QDate()>;
    using TLater = std::function<void(const TDispatchResult&)>;

    // Longest request payload accepted, in bytes (a note of a few pages fits easily).
    static constexpr std::size_t MaxPayload = 200000;
    // Longest statement key accepted, in bytes.
    static constexpr std::size_t MaxKey = 64;

    // Today defaults to the system's current date.
    explicit TRequestDispatcher(TServerRepository& Repository, TClock Today = {});
    ~TRequestDispatcher();
    TRequestDispatcher(const TRequestDispatcher&) = delete;
    TRequestDispatcher& operator=(const TRequestDispatcher&) = delete;

    // Later: where a reply that is not ready goes, on this thread. Without it (or without a
    // table builder) every reply is made before Handle returns.
    // Source: the sender's address (without its port), what per-address quotas count.
    TDispatchResult Handle(TServerSide Side, const std::string& Id, const std::string& Payload,
                           const TLater& Later = {}, const std::string& Source = {});

    // Reads the customer table with Builder from now on.
    void SetTableBuilder(std::unique_ptr<TCustomerTableBuilder> Builder) { fBuilder = std::move(Builder); }
    // Starts reading the customer table with the builder now, so that the first client to
    // ask does not wait for it.
    void PrepareTable();
    // Whole reads of the customer table so far (the kept table spares the others).
    std::uint64_t TableReads() const { return fTableReads; }
    // Customer tables waiting for one read; more are ignored until it comes.
    static constexpr std::size_t MaxTablesWaiting = 256;

    void SetKeys(TKeySettings Settings) { fKeys = std::move(Settings); }
    const TKeySettings& Keys() const { return fKeys; }
    void SetAging(bool On) { fAging = On; }
    bool Aging() const { return fAging; }
    // Keys are pruned at most this often, on the first keyed change past it (seconds), at
    // most PruneBatch keys a change: a backlog goes a batch at each keyed change until done.
    static constexpr std::int64_t PruneEverySeconds = TKeyedChanges::PruneEverySeconds;
    static constexpr int PruneBatch = TKeyedChanges::PruneBatch;
    // Outcomes of keyed changes that committed nothing stored per source address an hour.
    static constexpr int StoredOutcomesPerAddress = TKeyedChanges::StoredOutcomesPerAddress;

private:
    using THandler = TDispatchResult (TRequestDispatcher::*)(const std::string&);
    TDispatchResult ExtensionsSpoken(const std::string& Payload);
    std::int64_t NowSeconds() const;

    TDispatchResult CustomerTable(const std::string& Payload);
    TDispatchResult CustomerUpdate(const std::string& Payload);
    TDispatchResult InvoiceTable(const std::string& Payload);
    TDispatchResult InvoiceUpdate(const std::string& Payload);
    TDispatchResult PaymentTable(const std::string& Payload);
    TDispatchResult ProposedPayment(const std::string& Payload);
    TDispatchResult AccountingInvoiceInfo(const std::string& Payload);
    TDispatchResult ManagementInvoiceInfo(const std::string& Payload);
    TDispatchResult GetNote(const std::string& Payload);
    TDispatchResult SetNote(const std::string& Payload);
    TDispatchResult CustomerStatement(const std::string& Payload);
    TDispatchResult AreaStatement(const std::string& Payload);
    TDispatchResult DueInvoices(const std::string& Payload);
    TDispatchResult AddInvoice(const std::string& Payload);
    TDispatchResult AddPayment(const std::string& Payload);
    TDispatchResult RemoveInvoice(const std::string& Payload);
    TDispatchResult RemovePayment(const std::string& Payload);
    TDispatchResult AgingTable(const std::string& Payload);

    QDate Today() const;

    // After a change applied here: the kept table takes the touched customer's record.
    void TableChanged();
    bool UpdateTableRecord(const std::string& Code, std::int64_t Count);
    void TableRead(const TCustomerTableSnapshot& Snapshot);

    TServerRepository& fRepository;
    TClock fToday;
    TKeySettings fKeys;
    bool fAging = false;
    TKeyedChanges fKeyed{fRepository};

    TCustomerTable fTable;
    // What the change being handled touches: a customer, or an invoice whose customer it is.
    std::string fTouchedCustomer;
    std::string fTouchedInvoice;
    const TLater* fLater = nullptr; // the request being handled's
    bool fReadingTable = false;
    std::uint64_t fTableReads = 0;
    std::vector<TLater> fTablesWaiting;
    // Changes applied while the table is read elsewhere: their counts and customers.
    std::vector<std::pair<std::int64_t, std::string>> fChangedWhileReading;
    std::unique_ptr<TCustomerTableBuilder> fBuilder; // last: gone first, with its answers
};
