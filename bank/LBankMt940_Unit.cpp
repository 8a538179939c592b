/*
 * Reads a statement in two stages: the text is cut into tagged fields with their line numbers,
 * then the fields are walked in order while the current account and a flag for a booking that
 * awaits its information are carried along. A ":61:" adds a bank line, and a ":86:" directly after
 * it fills in that line's payer and reference. The first unreadable booking fails the whole file,
 * so no partial statement is returned. Keys are assigned last, over the complete list.
 */
#include "bank/LBankMt940_Unit.h"

#include "bank/LBankPattern_Unit.h"

namespace Bank {

namespace {

struct TField {
    // The line of the tag itself, counted from 1, for error messages; continuation lines do not
    // move it.
    int Line = 0;
    std::string Tag;
    std::string Value; // continuation lines joined by '\n'
};

std::vector<TField> Fields(std::string_view Text)
{
    static const TPattern Tag(R"(^:[0-9]{2}[A-Z]?:)");
    std::vector<TField> Out;
    int Line = 0;
    size_t At = 0;
    while (At <= Text.size()) {
        size_t End = Text.find('\n', At);
        if (End == std::string_view::npos)
            End = Text.size();
        std::string_view Row = Text.substr(At, End - At);
        if (!Row.empty() && Row.back() == '\r')
            Row.remove_suffix(1);
        ++Line;
        if (Tag.Matches(Row)) {
            // The search starts after the opening colon: ":60F:ABC" gives the tag "60F" and the
            // value "ABC".
            const size_t Close = Row.find(':', 1);
            Out.push_back({Line, std::string(Row.substr(1, Close - 1)), std::string(Row.substr(Close + 1))});
        } else if (!Out.empty() && Row != "-" && !Row.starts_with("-}") && !Row.starts_with("{")) {
            // Text before the first tag and the envelope rows around a message belong to no field;
            // any other untagged row continues the last one.
            Out.back().Value += '\n';
            Out.back().Value += Row;
        }
        if (End == Text.size())
            break;
        At = End + 1;
    }
    return Out;
}

// The text of a "/TAG/" in a ":86:" of tags, up to the next known tag.
std::string TagValue(const std::string& Info, const std::string& Tag)
{
    static const char* const Known[] = {"/NAME/", "/REMI/", "/ORDP/", "/EREF/", "/CDTR/", "/BENM/", "/ADDR/",
                                        "/IREF/", "/TRCD/", "/ISDT/", "/PURP/", "/BIC/",  "/ID/"};
    const size_t Start = Info.find(Tag);
    if (Start == std::string::npos)
        return "";
    const size_t From = Start + Tag.size();
    size_t End = Info.size();
    // The nearest following tag ends the value, whatever its place in the list:
    // "/NAME/DUPONT/REMI/FA12345" gives "DUPONT" for "/NAME/". A slash that starts no known tag
    // stays in the text.
    for (const char* Other : Known) {
        const size_t At = Info.find(Other, From);
        if (At != std::string::npos && At < End)
            End = At;
    }
    return Trim(Info.substr(From, End - From));
}

void ReadInformation(const std::string& Raw, TBankLine& Booking)
{
    std::string Info;
    // Line breaks are dropped without a space, since a row may end in the middle of a word or a
    // tag.
    for (char C : Raw)
        if (C != '\n')
            Info += C;
    if (Info.find("?20") != std::string::npos || Info.find("?32") != std::string::npos) {
        // Subfields: ?20 to ?29 the remittance text, ?32 and ?33 the name.
        static const TPattern Subfield(R"(\?([0-9]{2})([^?]*))");
        const auto Codes = Subfield.FindAll(Info, 1);
        const auto Values = Subfield.FindAll(Info, 2);
        // Both groups take part in each match, even when the text is empty, so the two lists run
        // in parallel.
        for (size_t K = 0; K < Codes.size() && K < Values.size(); ++K) {
            const int Code = std::stoi(Codes[K]);
            std::string& Into = Code >= 20 && Code <= 29 ? Booking.fReference : Booking.fPayerName;
            // Codes outside 20 to 29 and 32 to 33 add nothing, although Into has been chosen.
            // Pieces are joined without a space: "?20FA12?21345" gives "FA12345".
            if (Code >= 20 && Code <= 33 && !(Code >= 30 && Code <= 31))
                Into += Values[K];
        }
        Booking.fReference = Trim(Booking.fReference);
        Booking.fPayerName = Trim(Booking.fPayerName);
    } else if (Info.find("/NAME/") != std::string::npos || Info.find("/REMI/") != std::string::npos) {
        Booking.fPayerName = TagValue(Info, "/NAME/");
        Booking.fReference = TagValue(Info, "/REMI/");
    } else {
        // Free text starts again from Raw, as here a line break separates words and becomes a
        // space. The payer name stays empty.
        std::string Joined = Raw;
        for (char& C : Joined)
            if (C == '\n')
                C = ' ';
        Booking.fReference = Trim(Joined);
    }
}

} // namespace

bool IsMt940(std::string_view Bytes)
{
    return Bytes.find(":61:") != std::string_view::npos && Bytes.find(":25:") != std::string_view::npos;
}

TReadResult ReadMt940(std::string_view Bytes)
{
    if (const int Bad = FirstBadUtf8Line(Bytes))
        return Failure(Bad, "caractères illisibles (ni ASCII ni UTF-8)");
    // Value date, optional entry date, mark, optional funds code, amount, type and customer
    // reference, then an optional bank reference and supplementary details.
    static const TPattern Statement(
        R"(^([0-9]{6})([0-9]{4})?(RC|RD|C|D)([A-Z])?([0-9]{1,12},[0-9]{0,2})([SNF][A-Z0-9]{3})([^/\n]*)(?://([^\n]*))?)");
    TReadResult Result;
    std::string Account;
    bool Pending = false;
    for (const TField& Field : Fields(Bytes)) {
        if (Field.Tag == "25") {
            Account = Trim(Field.Value);
        } else if (Field.Tag == "61") {
            // Supplementary details come on the following row and take no part in the match.
            const std::string First = Field.Value.substr(0, Field.Value.find('\n'));
            const auto Match = Statement.Groups(First);
            if (!Match)
                return Failure(Field.Line, "ligne :61: " + Quoted(First) + " illisible");
            // The whole match is dropped, so Parts[0] is the value date, [2] the mark, [4] the
            // amount, [6] and [7] the two references. Unset groups are empty strings, so each
            // index exists.
            const std::vector<std::string> Parts(Match->begin() + 1, Match->end());
            const std::string& Yymmdd = Parts[0];
            std::string Full = Yymmdd.substr(4, 2) + "/" + Yymmdd.substr(2, 2) + "/";
            const int Yy = std::stoi(Yymmdd.substr(0, 2));
            // Two-digit years from 80 up fall in the 1900s, the others in the 2000s: "240315"
            // becomes "15/03/2024", and 80 becomes 1980.
            Full += std::to_string(Yy >= 80 ? 1900 + Yy : 2000 + Yy);
            const auto Date = Wire::ParseDate(Full);
            if (!Date)
                return Failure(Field.Line, "date " + Quoted(Yymmdd) + " illisible (:61:)");
            const auto Cents = ParseBankAmount(Parts[4], ',');
            // The direction comes from the mark alone, so the amount itself must be above zero.
            if (!Cents || *Cents <= 0)
                return Failure(Field.Line, "montant " + Quoted(Parts[4]) + " illisible (:61:)");
            TBankLine Booking;
            Booking.fSourceLine = Field.Line;
            Booking.fAccount = Account;
            Booking.fBookingDate = *Date;
            Booking.fAmountCents = *Cents;
            // A reversal of a debit is money coming in, and the other way round.
            Booking.fCredit = Parts[2] == "C" || Parts[2] == "RD";
            const std::string CustomerReference = Trim(Parts[6]);
            Booking.fBankReference = Trim(Parts[7]);
            // "NONREF" is the standard's word for no reference and must not be kept as if it were
            // one.
            if (Booking.fBankReference.empty() && CustomerReference != "NONREF")
                Booking.fBankReference = CustomerReference;
            Result.fLines.push_back(std::move(Booking));
            Pending = true;
        } else if (Field.Tag == "86") {
            if (Pending)
                ReadInformation(Field.Value, Result.fLines.back());
            // Only the first ":86:" after a booking counts.
            Pending = false;
        } else {
            // Any other tag ends the wait, so a ":86:" after the closing balance, which concerns
            // the whole statement, does not overwrite the last booking.
            Pending = false;
        }
    }
    // An account without bookings is a valid, empty result.
    if (Account.empty() && Result.fLines.empty())
        return Failure(0, "Aucun relevé MT940 dans le fichier (ni :25: ni :61:)");
    AssignKeys(Result.fLines);
    return Result;
}

} // namespace Bank
