// The client's RTF reader on a statement written by the server's statement builder: both
// sides share one encoder, so text outside code page 1252, amounts and tables read back.
#include <QTextDocument>
#include <QTextTable>

#include <gtest/gtest.h>

#include "RtfTestDump.h"
#include "richtext/TRtfReader.h"
#include "rtf/TRtfEncoding.h"
#include "server/LStatements_Unit.h"

namespace test_statement_read {

TEST(StatementRead, ClientReadsTheServersCustomerStatement)
{
    const QDate Today(2024, 6, 15);
    // A name and a note with characters that code page 1252 lacks (Ω, 中, an emoji).
    const TCustomer Customer{"1001", "PHARMACIE DE L'AMITIÉ Ω {1}", "DOUALA", "CAMEROUN", ""};
    TInvoiceStanding Due;
    Due.Invoice = {"FA10002", QDate(2024, 2, 1), "1001", 123456789, 30};
    Due.CustomerName = Customer.Name;
    Due.Followed = true;
    Due.PaidCents = 2000050;
    const std::vector<std::vector<TPayment>> Payments = {
        {TPayment{"FA10002", 1, QDate(2024, 3, 1), 2000050, "Chèque n° 12 \\ 中 \xF0\x9F\x98\x80"}}};
    const std::string Rtf = Statements::CustomerStatement(Customer, {Due}, Payments, Today);
    ASSERT_EQ(Rtf.rfind(RtfEncoding::kDocumentHeader, 0), 0u);

    QTextDocument Doc;
    // As the statement window saves it, page size included.
    const TRtfReadResult Result = ReadRtf(RtfEncoding::InsertPageSize(Rtf), &Doc);
    ASSERT_TRUE(Result.IsRtf);
    EXPECT_TRUE(Result.Warnings.empty()) << Result.Warnings.front();

    // Raw text: the plain-text form turns the no-break spaces of the amounts into spaces.
    const std::string Text = Doc.toRawText().toStdString();
    const std::string Nbsp = "\xC2\xA0";
    for (const std::string& Expected :
         {std::string("Relevé de compte client"), std::string("Client : 1001 – PHARMACIE DE L'AMITIÉ Ω {1}"),
          "Solde dû : 1" + Nbsp + "214" + Nbsp + "567,39"})
        EXPECT_NE(Text.find(Expected), std::string::npos) << Expected << "\n" << Text;

    // The account table: header, the invoice, its payment, the totals; then the aging table.
    const auto Tables = Doc.rootFrame()->childFrames();
    ASSERT_EQ(Tables.size(), 2);
    const auto* Account = qobject_cast<QTextTable*>(Tables.front());
    ASSERT_NE(Account, nullptr);
    EXPECT_EQ(Account->rows(), 4);
    EXPECT_EQ(Account->columns(), 6);
    const struct {
        int Row, Col;
        std::string Text;
    } Cells[] = {
        {0, 1, "Pièce"},
        {0, 3, "Échéance"},
        {1, 1, "FA10002"},
        {1, 4, "1" + Nbsp + "234" + Nbsp + "567,89"},
        {2, 2, "Paiement n° 1 : Chèque n° 12 \\ 中 \xF0\x9F\x98\x80"},
        {2, 5, "20" + Nbsp + "000,50"},
        {3, 0, "Totaux"},
    };
    for (const auto& C : Cells)
        EXPECT_EQ(CellText(Doc, 0, C.Row, C.Col), C.Text) << C.Row << "," << C.Col;
    EXPECT_EQ(CellText(Doc, 1, 1, 5), "1" + Nbsp + "214" + Nbsp + "567,39");
}

} // namespace test_statement_read
