#pragma once
// TLookups: what a cash window needs to know from the accounting server, asked through the
// core's aside reads and read from its tables once answered: what remains due on an invoice
// (PAVEPAIEMENTS), whose it is and its date (INFOCOMPTAFACTURE), a customer's followed
// invoices (GRILLEFACTURES) and the payments of an invoice (GRILLEPAIEMENTS). A read whose
// reply does not come is asked again by the core's read tracker; after kMaxAsks askings it is
// given up (Failed) so that the window goes on without it. Owned by the window that asks; it
// listens to the core while it lives. No Qt.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "session/LLedgerTables_Unit.h"
#include "wire/lProtocol_Unit.h"

class TClientSession;

class TLookups final {
public:
    explicit TLookups(TClientSession& Session);
    ~TLookups();
    TLookups(const TLookups&) = delete;
    TLookups& operator=(const TLookups&) = delete;

    void AskRemaining(const std::string& Invoice);
    void AskInvoice(const std::string& Invoice);
    void AskCustomerInvoices(const std::string& Code);
    void AskPayments(const std::string& Invoice);

    int Outstanding() const;
    int Failed() const { return fFailed; }
    // Told after each reply taken, and each read given up.
    std::function<void()> OnAnswer;

    // What came in answer to this window's reads (nothing before its own answer).
    std::optional<std::int64_t> Remaining(const std::string& Invoice) const;
    std::optional<TInvoiceInfo> Invoice(const std::string& Invoice) const;
    // Numbers and dates, as the server listed them.
    std::optional<std::vector<std::pair<std::string, std::string>>> CustomerInvoices(const std::string& Code) const;
    // The notes of every payment read so far.
    std::vector<std::string> Notes() const;
    // The indexes of an invoice's payments, once its table has come.
    std::optional<std::vector<std::string>> PaymentIndexes(const std::string& Invoice) const;

    // Askings of one read before it is given up.
    static constexpr int kMaxAsks = 4;

private:
    using TName = std::pair<Protocol::TCommandId, std::string>;
    void Ask(Protocol::TCommandId Command, const std::string& Key);
    void Answered(Protocol::TCommandId Command, const std::string& Key);
    void AskedAgain(Protocol::TCommandId Command, const std::string& Key);
    void NextTable();
    bool Answered(const TName& Name) const { return fAnswered.contains(Name); }

    TClientSession& fSession;
    uint64_t fListener = 0;
    std::set<TName> fPending;
    std::set<TName> fAnswered;
    int fFailed = 0;
    // Tables are asked one at a time: an empty one names no key, and is known to answer the
    // read in flight only when that is the only one.
    std::vector<TName> fTablesQueued;
};
