#pragma once
// Turns one request (identifier and payload, already reassembled) into its reply payload,
// reading and changing the repository. The accounting commands are served on the "Compta"
// side, INFOCOMPTABLEFACTURE on the "Gestion" side. A request that is malformed, unknown,
// too long or sent to the wrong side is ignored: no reply and no change, with the reason
// in the result for the log. A change is committed before its reply ("OK") is returned.
#include <cstddef>
#include <functional>
#include <string>

#include <QDate>

class TServerRepository;

enum class TServerSide {
    Compta,
    Gestion
};

struct TDispatchResult {
    bool Reply = false; // send Payload back under the request's identifier
    std::string Payload;
    bool Changed = false; // a change was committed
    std::string Problem;  // why the request was ignored or refused; empty when served
};

class TRequestDispatcher final {
public:
    using TClock = std::function<QDate()>;

    // Longest request payload accepted, in bytes (a note of a few pages fits easily).
    static constexpr std::size_t MaxPayload = 200000;
    // Longest statement key accepted, in bytes.
    static constexpr std::size_t MaxKey = 64;

    // Today defaults to the system's current date.
    explicit TRequestDispatcher(TServerRepository& Repository, TClock Today = {});

    TDispatchResult Handle(TServerSide Side, const std::string& Id, const std::string& Payload);

private:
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

    QDate Today() const;

    TServerRepository& fRepository;
    TClock fToday;
};
