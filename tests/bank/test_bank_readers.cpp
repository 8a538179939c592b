// The three statement readers on the sample files and on broken input, and the lines' keys.
#include <gtest/gtest.h>

#include "bank/LBankCamt_Unit.h"
#include "bank/LBankCsv_Unit.h"
#include "bank/LBankMt940_Unit.h"
#include "bank/LBankReaders_Unit.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestUtils.h"

namespace test_bank_readers {

using namespace Bank;

namespace {

std::string Sample(const char* Name) { return TestUtils::ReadFile(TestPaths::SourceData() + "/exemples/" + Name); }

// Written out by hand so that the reader's tests do not rest on the guess. Columns count from 1
// and 0 stands for an absent one. Separator, decimal mark and date format keep their defaults,
// which fit the sample.
TCsvOptions SampleCsvOptions()
{
    TCsvOptions Options;
    Options.fEncoding = TCsvEncoding::Windows1252;
    Options.fDateColumn = 1;
    Options.fReferenceColumn = 3;
    Options.fPayerColumn = 4;
    Options.fBankReferenceColumn = 5;
    Options.fDebitColumn = 6;
    Options.fCreditColumn = 7;
    Options.fAccount = "CM21 10005 00001";
    return Options;
}

} // namespace

TEST(BankCsv, GuessFindsTheSampleLayoutInWindows1252)
{
    const TCsvOptions Guess = GuessCsvOptions(Sample("releve-banque.csv"));
    EXPECT_EQ(Guess.fEncoding, TCsvEncoding::Windows1252);
    EXPECT_EQ(Guess.fSeparator, ';');
    EXPECT_EQ(Guess.fDecimalMark, ',');
    EXPECT_EQ(Guess.fDateFormat, "jj/mm/aaaa");
    EXPECT_EQ(Guess.fSkipLines, 1);
    EXPECT_EQ(Guess.fDateColumn, 1);
    EXPECT_EQ(Guess.fReferenceColumn, 3);
    EXPECT_EQ(Guess.fPayerColumn, 4);
    EXPECT_EQ(Guess.fBankReferenceColumn, 5);
    EXPECT_EQ(Guess.fDebitColumn, 6);
    EXPECT_EQ(Guess.fCreditColumn, 7);
    EXPECT_EQ(Guess.fAmountColumn, 0);
    EXPECT_EQ(Guess.fFooterLines, 0);
}

TEST(BankCsv, GuessOnAHeaderlessUtf8FileWithPointsAndOneAmountColumn)
{
    // The first line already holds a date and an amount, so nothing is skipped. With the comma as
    // separator, the mark in 120.50 can only be a decimal point.
    const TCsvOptions Guess =
        GuessCsvOptions("2026-12-01,Pharmacie Thérèse,VIR FA11669,120.50\n2026-12-02,X,Y,-3.00\n");
    EXPECT_EQ(Guess.fEncoding, TCsvEncoding::Utf8);
    EXPECT_EQ(Guess.fSeparator, ',');
    EXPECT_EQ(Guess.fDecimalMark, '.');
    EXPECT_EQ(Guess.fDateFormat, "aaaa-mm-jj");
    EXPECT_EQ(Guess.fSkipLines, 0);
    EXPECT_EQ(Guess.fAmountColumn, 4);
}

TEST(BankCsv, ClosingBalanceLinesAreGuessedAndLeftOut)
{
    const std::string Text = "Releve du compte 123\nDate;Libelle;Montant\n01/12/2026;VIR FA11669;100,00\n"
                             "02/12/2026;VIR;-5,00\n;Solde au 02/12/2026;95,00\nTotal;;95,00\n";
    const TCsvOptions Guess = GuessCsvOptions(Text);
    EXPECT_EQ(Guess.fSkipLines, 2);
    EXPECT_EQ(Guess.fFooterLines, 2);
    const TReadResult Read = ReadCsv(Text, Guess);
    ASSERT_TRUE(Read.Ok()) << Read.fError;
    EXPECT_EQ(Read.fLines.size(), 2u);
    // Without them, the closing line is refused rather than skipped unseen.
    TCsvOptions NoFooter = Guess;
    NoFooter.fFooterLines = 0;
    EXPECT_EQ(ReadCsv(Text, NoFooter).fError, "Ligne 5 : date «  » illisible (format attendu jj/mm/aaaa)");
}

TEST(BankCsv, ReadsTheSampleWithAccentsCreditsAndADebit)
{
    const TReadResult Read = ReadCsv(Sample("releve-banque.csv"), SampleCsvOptions());
    ASSERT_TRUE(Read.Ok()) << Read.fError;
    ASSERT_EQ(Read.fLines.size(), 7u);
    const TBankLine& First = Read.fLines[0];
    EXPECT_EQ(First.fSourceLine, 2);
    EXPECT_EQ(First.fAccount, "CM21 10005 00001");
    EXPECT_EQ(First.fBookingDate, (Wire::TDate{10, 12, 2026}));
    EXPECT_EQ(First.fAmountCents, 34102500);
    EXPECT_TRUE(First.fCredit);
    EXPECT_EQ(First.fPayerName, "OFFICINE DE LA PAIX KOTTO");
    EXPECT_EQ(First.fReference, "VIR REGLEMENT FA11669");
    EXPECT_EQ(First.fBankReference, "CM2612100001");
    // Windows-1252 turned into UTF-8.
    EXPECT_EQ(Read.fLines[3].fPayerName, "PHARMACIE DE L'AMITI\xC3\x89 MIMBOMAN");
    EXPECT_EQ(Read.fLines[6].fPayerName, "GRANDE PHARMACIE STE TH\xC3\x89R\xC3\x88SE");
    EXPECT_FALSE(Read.fLines[5].fCredit);
    // The amount stays positive for a debit; fCredit alone gives the direction.
    EXPECT_EQ(Read.fLines[5].fAmountCents, 500000);
}

TEST(BankCsv, QuotedFieldsKeepSeparatorsQuotesAndLineBreaks)
{
    TCsvOptions Options;
    Options.fSkipLines = 0;
    Options.fDateColumn = 1;
    Options.fAmountColumn = 2;
    Options.fReferenceColumn = 3;
    Options.fPayerColumn = 4;
    const TReadResult Read = ReadCsv(
        "01/12/2026;\"1 000,5\";\"FA11669; FA12191\";\"LA \"\"GRACE\"\"\nDEIDO\"\r\n02/12/2026;-20;x;y\r\n", Options);
    ASSERT_TRUE(Read.Ok()) << Read.fError;
    ASSERT_EQ(Read.fLines.size(), 2u);
    EXPECT_EQ(Read.fLines[0].fAmountCents, 100050);
    EXPECT_EQ(Read.fLines[0].fReference, "FA11669; FA12191");
    EXPECT_EQ(Read.fLines[0].fPayerName, "LA \"GRACE\"\nDEIDO");
    EXPECT_EQ(Read.fLines[1].fSourceLine, 3);
    EXPECT_FALSE(Read.fLines[1].fCredit);
    EXPECT_EQ(Read.fLines[1].fAmountCents, 2000);
}

TEST(BankCsv, AMalformedFileGivesOneFrenchMessageAndNoLine)
{
    struct TCase {
        const char* Text;
        TCsvEncoding Encoding;
        const char* Error;
    };
    const TCase Cases[] = {
        {"Date;Montant;Libelle\n01/12/2026;10,00;a\n02/12/2026;12,3,4;b\n", TCsvEncoding::Utf8,
         "Ligne 3 : montant « 12,3,4 » illisible"},
        {"Date;Montant;Libelle\n31/02/2026;10,00;a\n", TCsvEncoding::Utf8,
         "Ligne 2 : date « 31/02/2026 » illisible (format attendu jj/mm/aaaa)"},
        {"Date;Montant;Libelle\n01/12/2026;;a\n", TCsvEncoding::Utf8, "Ligne 2 : montant «  » illisible"},
        {"Date;Montant;Libelle\n01/12/2026;10,001;a\n", TCsvEncoding::Utf8, "Ligne 2 : montant « 10,001 » illisible"},
        {"Date;Montant;Libelle\n01/12/2026;0,00;a\n", TCsvEncoding::Utf8, "Ligne 2 : montant nul"},
        {"Date;Montant;Libelle\n01/12/2026;5,00;TH\xC9R\xC8SE\n", TCsvEncoding::Utf8,
         "Ligne 2 : caractères illisibles en UTF-8 (le fichier est peut-être en Windows-1252)"},
    };
    for (const TCase& Case : Cases) {
        // fSkipLines keeps its default, which passes over the one header line.
        TCsvOptions Options;
        Options.fEncoding = Case.Encoding;
        Options.fDateColumn = 1;
        Options.fAmountColumn = 2;
        Options.fReferenceColumn = 3;
        const TReadResult Read = ReadCsv(Case.Text, Options);
        EXPECT_EQ(Read.fError, Case.Error) << Case.Text;
        EXPECT_TRUE(Read.fLines.empty()) << Case.Text;
    }
    // Both or neither of the credit and debit columns filled.
    TCsvOptions TwoColumns = SampleCsvOptions();
    TwoColumns.fEncoding = TCsvEncoding::Utf8;
    // The fields put 5,00 in column 6, debit, and 6,00 in column 7, credit; the reader refuses to
    // choose or to subtract.
    const TReadResult Both = ReadCsv("h\n01/12/2026;;;;;5,00;6,00\n", TwoColumns);
    EXPECT_EQ(Both.fError, "Ligne 2 : il faut un montant au crédit ou au débit, et un seul");
    EXPECT_TRUE(Both.fLines.empty());
}

TEST(BankCamt, ReadsTheSample)
{
    const TReadResult Read = ReadCamt053(Sample("releve-camt053.xml"));
    ASSERT_TRUE(Read.Ok()) << Read.fError;
    ASSERT_EQ(Read.fLines.size(), 5u);
    const TBankLine& First = Read.fLines[0];
    EXPECT_EQ(First.fAccount, "CM2110003001000500000605306");
    EXPECT_EQ(First.fBookingDate, (Wire::TDate{9, 12, 2026}));
    EXPECT_EQ(First.fAmountCents, 115299500);
    EXPECT_TRUE(First.fCredit);
    EXPECT_EQ(First.fPayerName, "PHARMACIE CENTRALE DE L'ESPOIR");
    EXPECT_EQ(First.fReference, "REGLEMENT FA10040");
    EXPECT_EQ(First.fBankReference, "SG2612090001");
    EXPECT_GT(First.fSourceLine, 1);
    EXPECT_FALSE(Read.fLines[4].fCredit);
    EXPECT_EQ(Read.fLines[4].fAmountCents, 1250000);
    // A debit may come without a payer name, which is not an error.
    EXPECT_TRUE(Read.fLines[4].fPayerName.empty());
}

TEST(BankCamt, NewerVersionsAndSeveralRemittanceTexts)
{
    // The payer's name sits one level below Dbtr, under Pty, the date is a DtTm whose time is
    // dropped, and the account is an Othr identifier that keeps its leading zeros. An amount
    // without decimals is whole units, so 10 is 1000 cents. The two Ustrd texts are joined by a
    // blank, without which FA11825 and FA12053 would run together.
    const char* Xml = R"(<?xml version="1.0"?>
<Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.08"><BkToCstmrStmt><Stmt>
<Acct><Id><Othr><Id>00012345678</Id></Othr></Id></Acct>
<Ntry><Amt Ccy="XAF">10</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><DtTm>2026-12-01T09:30:00</DtTm></BookgDt>
<NtryDtls><TxDtls><RltdPties><Dbtr><Pty><Nm>SAINTE TH&#201;R&#200;SE</Nm></Pty></Dbtr></RltdPties>
<RmtInf><Ustrd>FA11825</Ustrd><Ustrd>FA12053</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>
</Stmt></BkToCstmrStmt></Document>)";
    const TReadResult Read = ReadCamt053(Xml);
    ASSERT_TRUE(Read.Ok()) << Read.fError;
    ASSERT_EQ(Read.fLines.size(), 1u);
    EXPECT_EQ(Read.fLines[0].fAccount, "00012345678");
    EXPECT_EQ(Read.fLines[0].fBookingDate, (Wire::TDate{1, 12, 2026}));
    EXPECT_EQ(Read.fLines[0].fAmountCents, 1000);
    EXPECT_EQ(Read.fLines[0].fPayerName, "SAINTE TH\xC3\x89R\xC3\x88SE");
    EXPECT_EQ(Read.fLines[0].fReference, "FA11825 FA12053");
}

TEST(BankCamt, AMalformedFileGivesOneFrenchMessageAndNoLine)
{
    const std::string Good = TestUtils::ReadFile(TestPaths::SourceData() + "/exemples/releve-camt053.xml");
    // Changes only the first occurrence. From must be in the sample: otherwise find gives npos and
    // replace throws std::out_of_range.
    const auto Replaced = [&](const std::string& From, const std::string& To) {
        std::string Text = Good;
        Text.replace(Text.find(From), From.size(), To);
        return Text;
    };
    struct TCase {
        std::string Text;
        std::string Start;
    };
    // The first four cases each spoil one spot of a statement that otherwise reads well. An empty
    // text is unreadable XML, whereas well-formed XML without a Stmt element gets a message of its
    // own.
    const TCase Cases[] = {
        {Replaced("<Amt Ccy=\"XAF\">300000.00", "<Amt Ccy=\"XAF\">12,3,4"), "montant « 12,3,4 » illisible (Amt)"},
        {Replaced("<CdtDbtInd>DBIT", "<CdtDbtInd>DEBIT"), "sens « DEBIT » illisible"},
        {Replaced("<Dt>2026-12-14</Dt>", "<Dt>2026-13-14</Dt>"), "date de comptabilisation « 2026-13-14 » illisible"},
        {Replaced("</Ntry>", "</Ntri>"), "XML illisible"},
        {"<Document><Autre/></Document>", "Aucun relevé (élément Stmt)"},
        {"", "XML illisible"},
    };
    for (const TCase& Case : Cases) {
        const TReadResult Read = ReadCamt053(Case.Text);
        EXPECT_NE(Read.fError.find(Case.Start), std::string::npos) << Read.fError;
        EXPECT_TRUE(Read.fLines.empty()) << Case.Start;
    }
    // The message names the entry's line.
    const TReadResult Read = ReadCamt053(Replaced("<Amt Ccy=\"XAF\">300000.00", "<Amt Ccy=\"XAF\">x"));
    // rfind from position 0 can only match at the very start, so this tests the prefix.
    EXPECT_EQ(Read.fError.rfind("Ligne ", 0), 0u) << Read.fError;
}

TEST(BankMt940, ReadsTheSample)
{
    const TReadResult Read = ReadMt940(Sample("releve-mt940.sta"));
    ASSERT_TRUE(Read.Ok()) << Read.fError;
    ASSERT_EQ(Read.fLines.size(), 5u);
    const TBankLine& First = Read.fLines[0];
    EXPECT_EQ(First.fSourceLine, 6);
    EXPECT_EQ(First.fAccount, "10005/00001/00012345678/90");
    EXPECT_EQ(First.fBookingDate, (Wire::TDate{11, 12, 2026}));
    EXPECT_EQ(First.fAmountCents, 15883500);
    EXPECT_TRUE(First.fCredit);
    EXPECT_EQ(First.fPayerName, "PHARMACIE DU CHATEAU EDEA");
    EXPECT_EQ(First.fReference, "REGLEMENT FA10341");
    EXPECT_EQ(First.fBankReference, "BI2612110001");
    EXPECT_FALSE(Read.fLines[4].fCredit);
    EXPECT_EQ(Read.fLines[4].fReference, "FRAIS DE TENUE DE COMPTE");
}

TEST(BankMt940, SubfieldInformationAndReversals)
{
    // In the first booking 261201 is 1 December 2026, RD a reversed debit, and 10,5 makes 1050
    // cents. Subfields are joined as they stand: the blank between the invoice numbers comes from
    // ?21 itself, and ?32 with ?33 gives OFFICINEDE. ?00 stays out of the reference. In the
    // second, "1," is 100 cents, NONREF leaves the bank reference empty, and the lines of a free
    // text are joined by a blank.
    const TReadResult Read = ReadMt940(
        ":25:ACC\n:61:261201RD10,5NTRFREF1\n:86:166?00VIREMENT?20FA11669?21 FA12191?32OFFICINE\n?33DE LA PAIX\n"
        ":61:261202C1,NTRFNONREF\n:86:texte\nsur deux lignes\n");
    ASSERT_TRUE(Read.Ok()) << Read.fError;
    ASSERT_EQ(Read.fLines.size(), 2u);
    EXPECT_TRUE(Read.fLines[0].fCredit); // a reversed debit brings money in
    EXPECT_EQ(Read.fLines[0].fAmountCents, 1050);
    EXPECT_EQ(Read.fLines[0].fBankReference, "REF1");
    EXPECT_EQ(Read.fLines[0].fReference, "FA11669 FA12191");
    EXPECT_EQ(Read.fLines[0].fPayerName, "OFFICINEDE LA PAIX");
    EXPECT_EQ(Read.fLines[1].fAmountCents, 100);
    EXPECT_EQ(Read.fLines[1].fBankReference, "");
    EXPECT_EQ(Read.fLines[1].fReference, "texte sur deux lignes");
}

TEST(BankMt940, AMalformedFileGivesOneFrenchMessageAndNoLine)
{
    struct TCase {
        const char* Text;
        const char* Error;
    };
    const TCase Cases[] = {
        {":25:A\n:61:261201C5,00NTRFX\n:61:261201C12,3,4NTRFX\n",
         "Ligne 3 : ligne :61: « 261201C12,3,4NTRFX » illisible"},
        {":25:A\n:61:261301C5,00NTRFX\n", "Ligne 2 : date « 261301 » illisible (:61:)"},
        {":25:A\n:61:261201C0,00NTRFX\n", "Ligne 2 : montant « 0,00 » illisible (:61:)"},
        {"bonjour\n", "Aucun relevé MT940 dans le fichier (ni :25: ni :61:)"},
        {":25:A\n:86:\xC9T\xC9\n", "Ligne 2 : caractères illisibles (ni ASCII ni UTF-8)"},
    };
    for (const TCase& Case : Cases) {
        const TReadResult Read = ReadMt940(Case.Text);
        EXPECT_EQ(Read.fError, Case.Error);
        EXPECT_TRUE(Read.fLines.empty()) << Case.Error;
    }
}

TEST(BankReaders, EachFileIsReadByTheReaderOfItsContentWhateverItsName)
{
    // Only the bytes are given, never a file name. Empty content falls through to CSV, the reader
    // that accepts any text.
    const struct {
        std::string Bytes;
        const char* Reader;
    } Cases[] = {
        {Sample("releve-camt053.xml"), "camt.053"},
        {Sample("releve-mt940.sta"), "MT940"},
        {Sample("releve-banque.csv"), "CSV"},
        // A booking tag without an account tag is no MT940 statement.
        {"Date;Libelle\n01/12/2026;:61: acompte\n", "CSV"},
        {"", "CSV"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(ReaderFor(C.Bytes).Name, C.Reader) << C.Bytes.substr(0, 40);
    // CSV comes last: it takes any text, so a reader put after it would never be asked.
    ASSERT_FALSE(Readers().empty());
    EXPECT_TRUE(Readers().back().Recognises("n'importe quoi"));
    EXPECT_TRUE(Readers().back().TakesCsvOptions);
    // The reader chosen reads the sample as its own function does.
    const std::string Mt940 = Sample("releve-mt940.sta");
    EXPECT_EQ(ReaderFor(Mt940).Read(Mt940, TCsvOptions()).fLines.size(), ReadMt940(Mt940).fLines.size());
}

TEST(BankKeys, StablePrintableDistinctAndFoundInNotes)
{
    const std::string Text = Sample("releve-mt940.sta");
    const TReadResult First = ReadMt940(Text);
    const TReadResult Again = ReadMt940(Text);
    ASSERT_TRUE(First.Ok());
    // Two reads of the same bytes must give the same keys, and KeysInText must find a key between
    // other words, because a recorded payment is recognised by the key in its note.
    for (size_t K = 0; K < First.fLines.size(); ++K) {
        EXPECT_EQ(First.fLines[K].fKey, Again.fLines[K].fKey);
        EXPECT_EQ(KeysInText("Virement " + First.fLines[K].fKey + " BICEC"),
                  std::vector<std::string>{First.fLines[K].fKey});
        for (size_t J = 0; J < K; ++J)
            EXPECT_NE(First.fLines[K].fKey, First.fLines[J].fKey);
    }
    // REL: and 12 characters make 16.
    EXPECT_EQ(First.fLines[0].fKey.size(), 16u);
    EXPECT_EQ(First.fLines[0].fKey.rfind("REL:", 0), 0u);

    // The same booking twice in one file: two keys, the same ones on every read.
    const std::string Twice = ":25:A\n:61:261201C5,00NTRFNONREF\n:61:261201C5,00NTRFNONREF\n";
    // Account, date, amount and bank reference are alike, so the second key must differ by
    // something else that each read repeats. With one shared key, recording the first booking
    // would make the second look recorded too.
    const TReadResult Two = ReadMt940(Twice);
    ASSERT_EQ(Two.fLines.size(), 2u);
    EXPECT_NE(Two.fLines[0].fKey, Two.fLines[1].fKey);
    EXPECT_EQ(ReadMt940(Twice).fLines[1].fKey, Two.fLines[1].fKey);

    // Each field is part of the key.
    std::vector<TBankLine> Lines(5);
    Lines[1].fAccount = "B";
    Lines[2].fBookingDate = {2, 1, 2026};
    Lines[3].fAmountCents = 1;
    Lines[4].fBankReference = "R";
    // The date is filled in where none was set, so Lines[2] keeps 2 January against 1 January for
    // the rest.
    for (TBankLine& Line : Lines)
        if (Line.fBookingDate.Year == 0)
            Line.fBookingDate = {1, 1, 2026};
    AssignKeys(Lines);
    for (size_t K = 1; K < Lines.size(); ++K)
        EXPECT_NE(Lines[K].fKey, Lines[0].fKey) << K;
    // 14 characters follow the prefix where a key has 12; the first 12 must not be taken as a key.
    EXPECT_TRUE(KeysInText("REL:0123456789abcd").empty()); // too long: no key
}

} // namespace test_bank_readers
