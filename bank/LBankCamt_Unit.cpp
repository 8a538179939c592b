/*
 * Reads an XML account statement in one forward pass and turns each entry into a bank line. A
 * stack of open element names tells where a piece of text belongs; text is gathered while an entry
 * is open and is checked and converted when the entry closes. Any unreadable entry fails the whole
 * read, so a result never holds part of a statement.
 */
#include "bank/LBankCamt_Unit.h"

#include <algorithm>

#include <QByteArray>
#include <QXmlStreamReader>

namespace Bank {

namespace {

std::string Utf8(QStringView Text) { return Text.toString().toStdString(); }

// "2024-09-17" or "2024-09-17T10:00:00": the date part.
std::optional<Wire::TDate> IsoDate(const std::string& Text)
{
    // substr stops at the end of a shorter text, so an empty date reaches the parser as empty and
    // does not throw.
    return ParseBankDate(std::string_view(Text).substr(0, 10), "aaaa-mm-jj");
}

} // namespace

bool IsCamt053(std::string_view Bytes)
{
    // The second test also catches a root element written with a namespace prefix, such as
    // "<x:Document", provided the name camt.053 appears.
    return Bytes.find("<Document") != std::string_view::npos || Bytes.find("camt.053") != std::string_view::npos;
}

TReadResult ReadCamt053(std::string_view Bytes)
{
    // fromRawData does not copy, so Bytes must stay alive and unchanged until the parse ends.
    QXmlStreamReader Xml(QByteArray::fromRawData(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
    TReadResult Result;
    std::vector<QString> Path; // the open elements' local names
    std::string Account;
    TBankLine Entry;
    bool InEntry = false, StatementSeen = false;
    std::string AmountText, DirectionText, DateText;
    // Matches the tail of the stack: with Stmt, Ntry, Amt open, {"Ntry", "Amt"} holds but {"Stmt",
    // "Amt"} does not, since no level may be skipped.
    const auto Under = [&](std::initializer_list<const char*> Names) {
        // The innermost open elements end with Names, in order.
        if (Path.size() < Names.size())
            return false;
        size_t At = Path.size() - Names.size();
        for (const char* Name : Names)
            if (Path[At++] != QLatin1String(Name))
                return false;
        return true;
    };
    const auto Within = [&](const char* Name) {
        return std::find(Path.begin(), Path.end(), QLatin1String(Name)) != Path.end();
    };
    // The name may sit directly in Dbtr or one level lower in Pty; both forms are accepted, but
    // only inside RltdPties.
    const auto PayerName = [&] {
        return Within("RltdPties") && (Under({"Dbtr", "Nm"}) || Under({"Dbtr", "Pty", "Nm"}));
    };
    const auto RemittanceText = [&] { return Within("RmtInf") && Under({"Ustrd"}); };
    std::string Pending; // the text of an element read in several pieces
    while (!Xml.atEnd()) {
        const auto Token = Xml.readNext();
        if (Token == QXmlStreamReader::StartElement) {
            Path.push_back(Xml.name().toString());
            if (Under({"Stmt"})) {
                StatementSeen = true;
                // A file can hold several statements, and the account of one must not carry over
                // to the next.
                Account.clear();
            } else if (Under({"Stmt", "Ntry"})) {
                InEntry = true;
                Entry = TBankLine();
                Entry.fSourceLine = static_cast<int>(Xml.lineNumber());
                // The account is copied when the entry opens, so it has to be read earlier in the
                // statement than its entries.
                Entry.fAccount = Account;
                AmountText.clear(), DirectionText.clear(), DateText.clear();
            }
        } else if (Token == QXmlStreamReader::Characters && !Xml.isWhitespace()) {
            const std::string Text = Utf8(Xml.text());
            if (!InEntry) {
                if (Under({"Stmt", "Acct", "Id", "IBAN"}) || Under({"Stmt", "Acct", "Id", "Othr", "Id"}))
                    Account += Text;
            } else if (Under({"Ntry", "Amt"})) {
                // Only an Amt directly inside Ntry counts; amounts nested deeper, in the
                // transaction details, are not added to it.
                AmountText += Text;
            } else if (Under({"Ntry", "CdtDbtInd"})) {
                DirectionText += Text;
            } else if (Under({"Ntry", "BookgDt", "Dt"}) || Under({"Ntry", "BookgDt", "DtTm"})) {
                DateText += Text;
            } else if (Under({"Ntry", "AcctSvcrRef"})) {
                Entry.fBankReference += Text;
            } else if (PayerName() || RemittanceText()) {
                Pending += Text;
            }
        } else if (Token == QXmlStreamReader::EndElement) {
            // The closing element is still on the stack here, so the same path tests work as for
            // its text. The pop must stay last.
            if (InEntry && PayerName()) {
                // The first payer named, when the entry groups several transactions.
                if (Entry.fPayerName.empty())
                    Entry.fPayerName = Trim(Pending);
            } else if (InEntry && RemittanceText() && !Trim(Pending).empty()) {
                // Several remittance texts are joined with one space: "FAC 12" and "FAC 13" give
                // "FAC 12 FAC 13".
                if (!Entry.fReference.empty())
                    Entry.fReference += ' ';
                Entry.fReference += Trim(Pending);
            }
            // Cleared at each closing element, kept or not, so that one element's text cannot run
            // into the next.
            Pending.clear();
            if (Under({"Stmt", "Ntry"})) {
                InEntry = false;
                const int Line = Entry.fSourceLine;
                const auto Cents = Wire::CentsOfExact(Trim(AmountText));
                // The direction element carries the sign, so zero and negative amounts are
                // refused.
                if (!Cents || *Cents <= 0)
                    return Failure(Line, "montant " + Quoted(AmountText) + " illisible (Amt)");
                Entry.fAmountCents = *Cents;
                const std::string Direction = Trim(DirectionText);
                if (Direction != "CRDT" && Direction != "DBIT")
                    return Failure(Line, "sens " + Quoted(Direction) + " illisible (CdtDbtInd : CRDT ou DBIT)");
                Entry.fCredit = Direction == "CRDT";
                const auto Date = IsoDate(Trim(DateText));
                if (!Date)
                    return Failure(Line, "date de comptabilisation " + Quoted(DateText) + " illisible (BookgDt)");
                Entry.fBookingDate = *Date;
                Entry.fBankReference = Trim(Entry.fBankReference);
                Result.fLines.push_back(std::move(Entry));
                // The moved-from entry is replaced by a fresh one before anything else can touch
                // it.
                Entry = TBankLine();
            }
            Path.pop_back();
        }
    }
    // The loop also ends on malformed or truncated XML. The entries read up to then are dropped in
    // favour of the error.
    if (Xml.hasError())
        return Failure(static_cast<int>(Xml.lineNumber()), "XML illisible (" + Xml.errorString().toStdString() + ")");
    if (!StatementSeen)
        return Failure(0, "Aucun relevé (élément Stmt) dans le fichier : ce n'est pas un camt.053");
    AssignKeys(Result.fLines);
    return Result;
}

} // namespace Bank
