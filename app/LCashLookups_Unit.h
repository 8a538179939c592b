#pragma once
// What the cash windows need to know from the accounting server, asked through the main
// window's aside reads and kept as the replies come: what remains due on an invoice
// (PAVEPAIEMENTS), whose it is and its date (INFOCOMPTAFACTURE), a customer's followed
// invoices (GRILLEFACTURES) and the notes of an invoice's payments (GRILLEPAIEMENTS). A
// read whose reply does not come is asked again a few times, then given up (Failed).
// Owned by the window that asks (a Qt child); it answers the main window's replies only
// while it lives.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>

#include "bank/LBankMatch_Unit.h"
#include "wire/lProtocol_Unit.h"

class QTimer;
class TCorvane_Form;

class TCashLookups final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCashLookups)
public:
    TCashLookups(TCorvane_Form& Form, QObject* Parent);
    ~TCashLookups() override;

    void AskRemaining(const std::string& Invoice);
    void AskInvoice(const std::string& Invoice);
    void AskCustomerInvoices(const std::string& Code);
    void AskPayments(const std::string& Invoice);

    int Outstanding() const;
    int Failed() const { return fFailed; }
    // Told after each reply taken, and each read given up.
    std::function<void()> OnAnswer;

    struct TInvoiceInfo {
        bool Followed = false;
        std::string Customer;
        std::string Date; // jj/mm/aaaa
    };
    std::optional<std::int64_t> Remaining(const std::string& Invoice) const;
    std::optional<TInvoiceInfo> Invoice(const std::string& Invoice) const;
    // Numbers and dates, as the server listed them.
    std::optional<std::vector<std::pair<std::string, std::string>>> CustomerInvoices(const std::string& Code) const;
    // The notes of every payment read so far.
    std::vector<std::string> Notes() const;
    // The indexes of an invoice's payments, once its table has come.
    std::optional<std::vector<std::string>> PaymentIndexes(const std::string& Invoice) const;

    // The matcher's view of what has come: unknown invoices, or those whose remaining has not
    // come, are not found.
    Bank::TLookups Lookups(std::vector<Bank::TCustomerEntry> Customers) const;

    // How long a read may go unanswered before it is asked again, and how often at most.
    static inline int AskAgainMs = 3000;
    static constexpr int kMaxAsks = 4;

private:
    struct TPending {
        Protocol::TCommandId Command;
        std::string Key;
        std::int64_t AskedAt = 0;
        int Asks = 0;
    };
    void Ask(Protocol::TCommandId Command, const std::string& Key);
    void Reply(const std::string& Id, const std::string& Key, const std::string& Payload);
    void Tick();

    TCorvane_Form& fForm;
    uint64_t fListener = 0;
    // The listener of the window below this one (a window opened from another), put back
    // when this one goes.
    QTimer* fTimer = nullptr;
    std::map<std::pair<Protocol::TCommandId, std::string>, TPending> fPending;
    std::set<std::pair<Protocol::TCommandId, std::string>> fAnswered;
    int fFailed = 0;
    std::map<std::string, std::int64_t> fRemaining;
    std::map<std::string, TInvoiceInfo> fInvoices;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> fCustomerInvoices;
    std::map<std::string, std::vector<std::string>> fNotes;
    std::map<std::string, std::vector<std::string>> fIndexes;
    // Tables are asked one at a time: an empty one names no key, and is known to answer the
    // read in flight only when that is the only one.
    std::vector<std::pair<Protocol::TCommandId, std::string>> fTablesQueued;
    void NextTable();
};
