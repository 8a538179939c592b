/*
 * Reads bank exports in CSV form, and can guess how such a file is laid out. Bytes are decoded to
 * UTF-8, split into records, then turned into bank lines according to the options; the first bad
 * row fails the whole read. The guess uses the same splitter and parsers on the start of the file,
 * so what it counts as a record, a date or an amount agrees with what the reader will find.
 * Columns are numbered from 1 throughout, and 0 means none.
 */
#include "bank/LBankCsv_Unit.h"

#include <algorithm>

#include "text/LDisplayText_unit.h"

namespace Bank {

// Walks the text once, one character at a time. Quoted fields may hold separators, line breaks and
// doubled quotes: with ';' as separator, a;"b;""c" gives the two fields a and b;"c. StartLines,
// when given, receives one entry for each record kept, so both lists share their indexes.
std::vector<std::vector<std::string>> SplitCsv(std::string_view Text, char Separator, std::vector<int>* StartLines)
{
    std::vector<std::vector<std::string>> Records;
    std::vector<std::string> Fields;
    std::string Field;
    bool Quoted = false, FieldStarted = false, RecordStarted = false;
    int Line = 1, RecordLine = 1;
    const auto EndRecord = [&] {
        // A moved-from string has no guaranteed content, hence the clear() that follows each move.
        Fields.push_back(std::move(Field));
        Field.clear();
        // Blank lines carry no booking.
        if (!(Fields.size() == 1 && Trim(Fields[0]).empty())) {
            Records.push_back(std::move(Fields));
            if (StartLines)
                StartLines->push_back(RecordLine);
        }
        Fields.clear();
        FieldStarted = RecordStarted = false;
    };
    for (size_t I = 0; I < Text.size(); ++I) {
        const char C = Text[I];
        if (!RecordStarted) {
            RecordStarted = true;
            // A quoted field can run over several lines, so the record remembers the line it began
            // on for use in messages.
            RecordLine = Line;
        }
        // Counted before the quote handling, so line breaks inside quotes still advance the line
        // number.
        if (C == '\n')
            ++Line;
        if (Quoted) {
            if (C == '"' && I + 1 < Text.size() && Text[I + 1] == '"') {
                Field += '"';
                ++I;
            } else if (C == '"') {
                Quoted = false;
            } else {
                Field += C;
            }
        } else if (C == '"' && !FieldStarted) {
            // A quote opens a quoted field only as its first character; in 12" pipe it stays an
            // ordinary character.
            Quoted = FieldStarted = true;
        } else if (C == Separator) {
            Fields.push_back(std::move(Field));
            Field.clear();
            FieldStarted = false;
        } else if (C == '\n') {
            // Carriage returns outside quotes are skipped below, so CRLF and LF files split alike.
            EndRecord();
        } else if (C != '\r') {
            Field += C;
            FieldStarted = true;
        }
    }
    // Keeps a last record that has no line break after it. After a final line break no record is
    // started, so no extra one appears.
    if (RecordStarted)
        EndRecord();
    return Records;
}

namespace {

std::string Decode(std::string_view Bytes, TCsvEncoding Encoding)
{
    if (Bytes.starts_with("\xEF\xBB\xBF"))
        Bytes.remove_prefix(3);
    return Encoding == TCsvEncoding::Windows1252 ? Windows1252ToUtf8(Bytes) : std::string(Bytes);
}

std::string FieldAt(const std::vector<std::string>& Fields, int Column)
{
    // Column 0, or a column beyond the end of a short record, reads as empty text.
    return Column >= 1 && static_cast<size_t>(Column) <= Fields.size() ? Trim(Fields[size_t(Column - 1)]) : "";
}

} // namespace

TReadResult ReadCsv(std::string_view Bytes, const TCsvOptions& Options)
{
    if (Options.fEncoding == TCsvEncoding::Utf8) {
        // The byte order mark is set aside for the check here and removed again by Decode for the
        // actual text.
        const std::string_view Body = Bytes.starts_with("\xEF\xBB\xBF") ? Bytes.substr(3) : Bytes;
        if (const int Bad = FirstBadUtf8Line(Body))
            return Failure(Bad, "caractères illisibles en UTF-8 (le fichier est peut-être en Windows-1252)");
    }
    if (Options.fDateColumn < 1)
        return Failure(0, "Colonne de la date non choisie");
    // A credit column is enough. Without a debit column, though, a row with an empty credit is
    // refused further down.
    if (Options.fAmountColumn < 1 && Options.fCreditColumn < 1)
        return Failure(0, "Colonne du montant non choisie");
    const std::string Text = Decode(Bytes, Options.fEncoding);
    std::vector<int> Starts;
    const auto Records = SplitCsv(Text, Options.fSeparator, &Starts);
    TReadResult Result;
    const size_t Footer = static_cast<size_t>(std::max(0, Options.fFooterLines));
    // Skipped and closing lines are counted in records, blank lines left out. With 10 records, 1
    // skipped and 2 closing, indexes 1 to 7 are read; a footer as long as the file leaves nothing
    // to read.
    const size_t End = Records.size() > Footer ? Records.size() - Footer : 0;
    for (size_t R = static_cast<size_t>(std::max(0, Options.fSkipLines)); R < End; ++R) {
        const auto& Fields = Records[R];
        const int Line = Starts[R];
        TBankLine Booking;
        Booking.fSourceLine = Line;
        const std::string DateText = FieldAt(Fields, Options.fDateColumn);
        const auto Date = ParseBankDate(DateText, Options.fDateFormat);
        if (!Date)
            return Failure(Line,
                           "date " + Quoted(DateText) + " illisible (format attendu " + Options.fDateFormat + ")");
        Booking.fBookingDate = *Date;
        if (Options.fAmountColumn >= 1) {
            const std::string AmountText = FieldAt(Fields, Options.fAmountColumn);
            const auto Cents = ParseBankAmount(AmountText, Options.fDecimalMark);
            if (!Cents)
                return Failure(Line, "montant " + Quoted(AmountText) + " illisible");
            // In a single amount column the sign gives the direction: -12,50 becomes a debit of
            // 1250 cents. The stored amount is never negative.
            Booking.fCredit = *Cents >= 0;
            Booking.fAmountCents = *Cents < 0 ? -*Cents : *Cents;
        } else {
            const std::string CreditText = FieldAt(Fields, Options.fCreditColumn);
            const std::string DebitText = FieldAt(Fields, Options.fDebitColumn);
            // Equal emptiness means both are filled or neither is, and in both cases the direction
            // would be unknown.
            if (CreditText.empty() == DebitText.empty())
                return Failure(Line, "il faut un montant au crédit ou au débit, et un seul");
            const std::string& AmountText = CreditText.empty() ? DebitText : CreditText;
            const auto Cents = ParseBankAmount(AmountText, Options.fDecimalMark);
            // The column already gives the direction, so a minus sign is refused here.
            if (!Cents || *Cents < 0)
                return Failure(Line, "montant " + Quoted(AmountText) + " illisible");
            Booking.fCredit = !CreditText.empty();
            Booking.fAmountCents = *Cents;
        }
        if (Booking.fAmountCents == 0)
            return Failure(Line, "montant nul");
        // A chosen account column wins even where its cell is empty; the fixed account serves only
        // when no column is chosen.
        Booking.fAccount = Options.fAccountColumn >= 1 ? FieldAt(Fields, Options.fAccountColumn) : Options.fAccount;
        Booking.fPayerName = FieldAt(Fields, Options.fPayerColumn);
        Booking.fReference = FieldAt(Fields, Options.fReferenceColumn);
        Booking.fBankReference = FieldAt(Fields, Options.fBankReferenceColumn);
        Result.fLines.push_back(std::move(Booking));
    }
    AssignKeys(Result.fLines);
    return Result;
}

namespace {

// Tried in this order on each cell, and the first format that parses is kept.
const char* const kDateFormats[] = {"jj/mm/aaaa", "aaaa-mm-jj", "jj.mm.aaaa", "jj-mm-aaaa", "jj/mm/aa", "aaaammjj"};

bool LooksLikeAmount(const std::string& Text, char Mark)
{
    return !Text.empty() && ParseBankAmount(Text, Mark).has_value();
}

// The header word that names a column, folded (capitals without accents).
int ColumnNamed(const std::vector<std::string>& Header, std::initializer_list<const char*> Words)
{
    // The words are the outer loop, so an earlier word wins over an earlier column: with headers
    // "REF" and "REFERENCE", the search for "REFERENCE" then "REF" picks the second column.
    for (const char* Word : Words)
        for (size_t C = 0; C < Header.size(); ++C)
            if (FoldForSearch(Header[C]).find(Word) != std::string::npos)
                return static_cast<int>(C + 1);
    return 0;
}

} // namespace

// Each step rests on the ones before it: encoding, separator, first dated record, closing lines,
// decimal mark, then columns. Reordering them would make a later step work from defaults.
TCsvOptions GuessCsvOptions(std::string_view Bytes)
{
    TCsvOptions Options;
    const std::string_view Head = Bytes.substr(0, 64 * 1024);
    const std::string_view Body = Head.starts_with("\xEF\xBB\xBF") ? Head.substr(3) : Head;
    // A cut in the middle of a character is no sign of another encoding.
    const int Bad = FirstBadUtf8Line(Body);
    const int LastLine = 1 + static_cast<int>(std::count(Body.begin(), Body.end(), '\n'));
    // A bad line counts when a later line follows it in the sample, or when the sample is the
    // whole file.
    Options.fEncoding =
        Bad != 0 && (Bad < LastLine || Head.size() == Bytes.size()) ? TCsvEncoding::Windows1252 : TCsvEncoding::Utf8;
    const std::string Text = Decode(Head, Options.fEncoding);

    // The separator that gives most records the same number of fields (more than one).
    size_t BestScore = 0;
    for (char Separator : {';', ',', '\t', '|'}) {
        auto Records = SplitCsv(Text, Separator);
        if (Records.size() > 20)
            Records.resize(20);
        size_t Score = 0;
        // The last sampled record sets the expected width, so title lines of another width score
        // nothing. Twenty records of 5 fields score 100. Only a higher score replaces the best, so
        // on a tie the separator listed first stays.
        for (const auto& Record : Records)
            if (Record.size() > 1 && Record.size() == Records.back().size())
                Score += Record.size();
        if (Score > BestScore) {
            BestScore = Score;
            Options.fSeparator = Separator;
        }
    }
    auto Records = SplitCsv(Text, Options.fSeparator);
    if (Records.size() > 50)
        Records.resize(50);

    // Header lines: those before the first record with a date in it.
    Options.fSkipLines = 0;
    bool DateFound = false;
    for (size_t R = 0; R < Records.size() && !DateFound; ++R) {
        // The first cell that parses as a date settles the date column, the format and the number
        // of header records together.
        for (size_t C = 0; C < Records[R].size() && !DateFound; ++C)
            for (const char* Format : kDateFormats)
                if (ParseBankDate(Records[R][C], Format)) {
                    Options.fDateColumn = static_cast<int>(C + 1);
                    Options.fDateFormat = Format;
                    DateFound = true;
                    break;
                }
        if (!DateFound)
            ++Options.fSkipLines;
    }
    if (!DateFound) {
        // Without any date there is nothing to anchor the other guesses, so one header line is
        // assumed and the rest keeps its defaults.
        Options.fSkipLines = 1;
        return Options;
    }
    const size_t First = static_cast<size_t>(Options.fSkipLines);
    // Closing lines: those at the end of a whole file without a date where the bookings
    // have one.
    if (Head.size() == Bytes.size()) {
        const auto All = SplitCsv(Text, Options.fSeparator);
        const size_t Column = static_cast<size_t>(Options.fDateColumn - 1);
        // The bound keeps the first booking out of the footer: with 10 records and First at 1, the
        // count stops at 8 at most.
        while (All.size() > First + 1 + static_cast<size_t>(Options.fFooterLines)) {
            const auto& Last = All[All.size() - 1 - static_cast<size_t>(Options.fFooterLines)];
            if (Column < Last.size() && ParseBankDate(Last[Column], Options.fDateFormat))
                break;
            ++Options.fFooterLines;
        }
    }
    // Only the record just above the first booking serves as header. Without one the list is empty
    // and each name search returns 0.
    const std::vector<std::string> Header = First > 0 ? Records[First - 1] : std::vector<std::string>();

    // Decimal mark: a comma followed by one or two digits at the end of a field says comma.
    int Commas = 0, Points = 0;
    for (size_t R = First; R < Records.size(); ++R)
        for (const std::string& Field : Records[R]) {
            const std::string T = Trim(Field);
            const size_t Mark = T.find_last_of(",.");
            // Only the last mark in a field votes: 1.234,56 counts for the comma, while 1.234 has
            // three digits after its mark and counts for neither.
            if (Mark != std::string::npos && T.size() - Mark - 1 >= 1 && T.size() - Mark - 1 <= 2 &&
                T.find_first_not_of("0123456789 -+,.") == std::string::npos)
                (T[Mark] == ',' ? Commas : Points) += 1;
        }
    // A tie, including no votes at all, falls to the comma.
    Options.fDecimalMark = Points > Commas ? '.' : ',';

    // Columns: header words first, then the shapes of the values.
    Options.fAccountColumn = ColumnNamed(Header, {"COMPTE", "IBAN", "ACCOUNT"});
    Options.fPayerColumn = ColumnNamed(Header, {"DONNEUR", "TIERS", "EMETTEUR", "NOM", "PAYEUR", "CONTREPARTIE"});
    Options.fReferenceColumn = ColumnNamed(Header, {"LIBELLE", "MOTIF", "COMMUNICATION", "DETAIL"});
    Options.fBankReferenceColumn = ColumnNamed(Header, {"REFERENCE", "REF"});
    Options.fCreditColumn = ColumnNamed(Header, {"CREDIT"});
    Options.fDebitColumn = ColumnNamed(Header, {"DEBIT"});
    // Credit and debit are used only as a pair. If one is missing both are dropped, and a single
    // amount column is looked for.
    if (!Options.fCreditColumn || !Options.fDebitColumn) {
        Options.fCreditColumn = Options.fDebitColumn = 0;
        Options.fAmountColumn = ColumnNamed(Header, {"MONTANT", "AMOUNT"});
    }
    if (!Options.fAmountColumn && !Options.fCreditColumn) {
        // The last column whose values are all amounts (some files end with a balance).
        const size_t Width = Records[First].size();
        for (size_t C = 0; C < Width; ++C) {
            // A date written as aaaammjj is all digits and could pass for an amount, so its column
            // is left out.
            if (static_cast<int>(C + 1) == Options.fDateColumn)
                continue;
            bool All = true;
            // A record too short to have this column, or an empty cell in it, rules the column
            // out.
            for (size_t R = First; R < Records.size() && All; ++R)
                All = C < Records[R].size() && LooksLikeAmount(Trim(Records[R][C]), Options.fDecimalMark);
            if (All) {
                Options.fAmountColumn = static_cast<int>(C + 1);
                break;
            }
        }
    }
    return Options;
}

} // namespace Bank
