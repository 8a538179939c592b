#pragma once
// The tests' one stand-in for the accounting server's ledger (and the management server's
// invoice details): customers, followed invoices, payments and notes in the field layouts of
// the replies; the documented changes applied as the server applies them (a payment takes
// the invoice's next index, never reused; amounts kept in cents; a note's ';' shown as ','
// in tables); the change-key extension when switched on; and fault switches. No Qt and no
// socket: the session tests call it directly, the scripted peer serves it on loopback.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace TestLedger {

struct TCustomer {
    std::string Code, Name, Total, City, Country;
};
struct TInvoice {
    std::string Client, Number, Date, Amount, Status;
};
struct TPayment {
    std::string Invoice, Index, Date, Amount, Note;
};

class TFakeLedger {
public:
    std::vector<TCustomer> Customers;
    // The invoices the accounting server follows.
    std::vector<TInvoice> Invoices;
    std::vector<TPayment> Payments;
    std::map<std::string, std::string> Notes;          // customer code -> note
    std::map<std::string, std::string> Proposals;      // invoice -> proposed amount
    std::map<std::string, std::string> ComptaDetails;  // invoice -> INFOCOMPTAFACTURE reply
    std::map<std::string, std::string> GestionDetails; // invoice -> INFOCOMPTABLEFACTURE reply
    std::string Statement = "{\\rtf1\\ansi\\ansicpg1252\\deff0 {\\fonttbl{\\f0 Arial;}}\\f0 Releve\\par}";

    // A few customers in Cameroon and Gabon, invoices of every status, two payments.
    static TFakeLedger Sample();
    // N customers; the first has InvoiceCount invoices, the newest of which has PaymentCount payments.
    static TFakeLedger Generated(int CustomerCount, int InvoiceCount, int PaymentCount);

    // Fault switches.
    // Away: every request is lost, nothing is applied or answered.
    bool Down = false;
    // Changes of these commands are refused: nothing applied; a keyed one is answered
    // "REFUSE;<reason>", a documented one not at all, as the protocol has it.
    std::set<std::string> Refuses;
    // A payment on an invoice it does not follow is refused ("facture non suivie").
    bool RefusesUnfollowed = false;
    // Speaks the change keys: answers EXTENSIONS with "CLES", applies a key once and answers
    // its outcome under it. Off: EXTENSIONS and keyed changes go unanswered and unapplied.
    bool SpeaksKeys = false;
    // With the keys: the retention named beside them ("CLES;RETENTION=<days>"); 0: not
    // named, as the servers before it.
    int KeyRetentionDays = 0;
    // Without the keys: what EXTENSIONS is answered (a server with its other extensions on);
    // empty: not answered.
    std::string OtherExtensions;

    // Changes applied so far, per command, and the outcome kept for each key.
    std::map<std::string, int> Applied;
    std::map<std::string, std::string> Keys;
    int AppliedCount() const;

    // A request to the accounting server: a change is applied (and answered only when
    // keyed), a read answered. Nothing: no reply.
    std::optional<std::string> Handle(const std::string& Id, const std::string& Payload);
    // The answer to a read of the accounting server, or of the management server.
    std::optional<std::string> Read(const std::string& Id, const std::string& Payload) const;
    std::optional<std::string> ReadGestion(const std::string& Id, const std::string& Payload) const;

    // The payments of an invoice, and the numbers of a customer's invoices, in order.
    std::vector<TPayment> PaymentsOf(const std::string& Invoice) const;
    std::vector<std::string> InvoicesOf(const std::string& Customer) const;

private:
    // Applies a documented change; its outcome, as a keyed reply would carry it.
    struct TApplied {
        bool Done = true;
        std::string Detail; // the payment's index, or the reason of a refusal
    };
    TApplied Apply(const std::string& Id, const std::string& Payload);

    // Per invoice, the last index given: an index is never given twice.
    std::map<std::string, int> fLastIndex;
};

} // namespace TestLedger
