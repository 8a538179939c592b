#pragma once
// The records of the accounting server's tables and the payload of a payment, written once
// for the client, the reference server and the test peer: the invoice row and the payment
// row as the table replies carry them, the invoice status words, the ADDPAIEMENT payload
// and the statement key of a customer. Texts are UTF-8 bytes; amounts stay as the server
// wrote them (Wire::CentsOfExact reads them).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Wire {

// Payment status of an invoice, as the invoice table shows it.
enum class TInvoiceStatus {
    Due,
    Partial,
    Paid,
    Overpaid
};
// "due", "partiel", "paye", "surpaye".
std::string_view StatusWord(TInvoiceStatus Status);
// The status a word names (compared exactly); nothing for any other text.
std::optional<TInvoiceStatus> StatusOfWord(std::string_view Word);
// The status of an invoice of that amount with that much paid against it.
TInvoiceStatus StatusOf(std::int64_t AmountCents, std::int64_t PaidCents);
// What INFOCOMPTAFACTURE shows for an invoice the accounting server does not follow.
inline constexpr std::string_view kNotFollowed = "Non Suivie";

// A value made safe for one field of a table record: ';' would shift every later field, so
// it becomes ','.
std::string TableField(std::string_view Text);
// The records of a table payload, Width fields each; fields short of a whole record at the
// end are dropped, and an empty payload has none.
std::vector<std::vector<std::string_view>> Records(std::string_view Payload, size_t Width);
// Appends one record (already joined by ';') to a table payload.
void AppendRecord(std::string& Table, std::string_view Record);

// A record of the invoice table (GRILLEFACTURES, UPDATEGRILLEFACTURES): customer code;
// invoice number; date; amount; status word.
struct TInvoiceRow {
    std::string Customer, Number, Date, Amount, Status;
    bool operator==(const TInvoiceRow&) const = default;
};
inline constexpr size_t kInvoiceRowFields = 5;
std::string RowText(const TInvoiceRow& Row);
std::vector<TInvoiceRow> InvoiceRows(std::string_view Payload);

// A record of the payment table (GRILLEPAIEMENTS): invoice number; index (from 1, per
// invoice); date; amount; note (as TableField made it).
struct TPaymentRow {
    std::string Invoice, Index, Date, Amount, Note;
    bool operator==(const TPaymentRow&) const = default;
};
inline constexpr size_t kPaymentRowFields = 5;
std::string RowText(const TPaymentRow& Row);
std::vector<TPaymentRow> PaymentRows(std::string_view Payload);

// The payload of ADDPAIEMENT: "invoice;jj/mm/aaaa;amount;note", the note being everything
// after the third ';' (it may hold ';' itself).
struct TPaymentRequest {
    std::string Invoice, Date, Amount, Note;
    // Whether the payload had its four fields (the missing ones read empty).
    bool Complete = true;
    bool operator==(const TPaymentRequest&) const = default;
};
std::string PaymentPayload(const TPaymentRequest& Payment);
TPaymentRequest PaymentOf(std::string_view Payload);
// Whether two amounts are the same: compared in cents, or as texts when either is no exact
// amount (such a text matches only itself).
bool SameAmount(std::string_view A, std::string_view B);
// Whether Row lists Payment: the same invoice, date, amount and note (as a table shows it).
bool Lists(const TPaymentRow& Row, const TPaymentRequest& Payment);

// The statement key of a customer's country and city, compared exactly: "CAMEROUN-DOUALA",
// "CAMEROUN-YAOUNDE", "CAMEROUN-EXTERIEUR" for the other towns of Cameroon (an empty one
// included), the country itself elsewhere.
std::string StatementKey(std::string_view Country, std::string_view City);
// Whether a customer of that country and city falls under Key: its own key, or its
// country (CAMEROUN included, which takes every town of Cameroon).
bool MatchesStatementKey(std::string_view Key, std::string_view Country, std::string_view City);

} // namespace Wire
