/*
 * Keeps changes sent to the server until a read shows that they took effect, and sends them again
 * when a read asked late enough still lacks them. Add stores an entry and transmits it, or first
 * asks for a read when a payment has no baseline count. The caller must report reads through Asked
 * and replies through Reply, which finds the key and the asking time and lets Decide confirm,
 * resend or keep the entries. Tick and Recheck ask for the confirming reads that are due.
 * Serialize and Load carry the entries between runs, but not the remembered reads.
 */
#include "app/LOutbox_Unit.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "base/ltrace_unit.h"

using Protocol::TConfirm;

namespace {

// PaymentMatches, RowMatches and Decide index a row from 0 to 4 without checking, relying on Rows
// to build only full rows.
constexpr size_t kRowFields = 5;
// Reads asked longer ago than this many delays are taken as lost: they no longer count
// when deciding what an empty table answers.
constexpr int64_t kAskLifetimeDelays = 4;

std::vector<std::string> SplitFields(const std::string& Text)
{
    // There is always at least one field, and empty ones are kept: "a;;b" gives three and "a;"
    // gives two.
    std::vector<std::string> Fields;
    size_t Start = 0;
    while (true) {
        const size_t Semi = Text.find(';', Start);
        Fields.push_back(Text.substr(Start, Semi == std::string::npos ? std::string::npos : Semi - Start));
        if (Semi == std::string::npos)
            return Fields;
        Start = Semi + 1;
    }
}

std::string Field(const std::string& Text, size_t N)
{
    const std::vector<std::string> Fields = SplitFields(Text);
    // N counts from 1; a field out of range reads as empty, so short payloads need no check by the
    // callers.
    return N >= 1 && N <= Fields.size() ? Fields[N - 1] : std::string();
}

// Everything after the N-th ';' (a note may hold ';').
std::string AfterSeparator(const std::string& Text, int N)
{
    size_t Pos = 0;
    for (int I = 0; I < N; ++I) {
        Pos = Text.find(';', Pos);
        // Too few separators give an empty text, the same result as an empty note.
        if (Pos == std::string::npos)
            return {};
        ++Pos;
    }
    return Text.substr(Pos);
}

// A table payload as rows of five fields; an empty payload has none.
std::vector<std::vector<std::string>> Rows(const std::string& Payload)
{
    std::vector<std::vector<std::string>> Out;
    if (Payload.empty())
        return Out;
    const std::vector<std::string> Fields = SplitFields(Payload);
    // Leftover fields that do not fill a row are ignored: seven fields make one row.
    for (size_t I = 0; I + kRowFields <= Fields.size(); I += kRowFields)
        Out.emplace_back(Fields.begin() + static_cast<long>(I), Fields.begin() + static_cast<long>(I + kRowFields));
    return Out;
}

// An amount in cents whichever decimal mark it uses ("12,5", "12.50", "12"); nullopt when
// it is not a plain decimal number.
std::optional<int64_t> Cents(const std::string& Text)
{
    std::string S = Text;
    bool Negative = false;
    if (!S.empty() && (S[0] == '-' || S[0] == '+')) {
        Negative = S[0] == '-';
        S.erase(0, 1);
    }
    const size_t Mark = S.find_first_of(".,");
    const std::string Whole = S.substr(0, Mark);
    std::string Fraction = Mark == std::string::npos ? std::string() : S.substr(Mark + 1);
    // Fifteen whole digits times 100 stay well inside int64_t. More than two decimals are refused
    // rather than rounded.
    if (Whole.empty() || Whole.size() > 15 || Fraction.size() > 2)
        return std::nullopt;
    for (char C : Whole + Fraction)
        if (C < '0' || C > '9')
            return std::nullopt;
    // Pads on the right so that one decimal means tenths: "12,5" becomes 12 and "50", hence 1250,
    // the same as "12.50".
    Fraction.resize(2, '0');
    const int64_t Value = std::stoll(Whole) * 100 + std::stoll(Fraction);
    return Negative ? -Value : Value;
}

bool SameAmount(const std::string& A, const std::string& B)
{
    const auto X = Cents(A);
    const auto Y = Cents(B);
    // Falls back to comparing the text when either side is not an amount, so two identical
    // unreadable amounts still match.
    return X && Y ? *X == *Y : A == B;
}

// Tables show a note's ';' as ',' (a field cannot hold ';').
std::string AsTableField(std::string Text)
{
    for (char& C : Text)
        if (C == ';')
            C = ',';
    return Text;
}

// A payment row of GRILLEPAIEMENTS (invoice, index, date, amount, note) against the
// payment "invoice;date;amount;note" of ADDPAIEMENT.
bool PaymentMatches(const std::vector<std::string>& Row, const std::string& Payment)
{
    // The payment's note is everything after its third ';', turned into table form first;
    // otherwise a note "a;b" would not match the "a,b" of the table.
    return Row[0] == Field(Payment, 1) && Row[2] == Field(Payment, 2) && SameAmount(Row[3], Field(Payment, 3)) &&
           Row[4] == AsTableField(AfterSeparator(Payment, 3));
}

// The row a deletion aims at, compared on what the user saw: "date;amount;note".
bool RowMatches(const std::vector<std::string>& Row, const std::string& Seen)
{
    // With nothing recorded about the row, the index alone decides in Decide.
    if (Seen.empty())
        return true;
    return Row[2] == Field(Seen, 1) && SameAmount(Row[3], Field(Seen, 2)) &&
           Row[4] == AsTableField(AfterSeparator(Seen, 2));
}

// Removes raw tabs and line ends from a field, since Serialize uses them as separators; the
// backslash is doubled so that Unescape can reverse it exactly.
std::string Escape(const std::string& Text)
{
    std::string Out;
    for (char C : Text) {
        switch (C) {
        case '\\': Out += "\\\\"; break;
        case '\t': Out += "\\t"; break;
        case '\n': Out += "\\n"; break;
        case '\r': Out += "\\r"; break;
        default: Out += C;
        }
    }
    return Out;
}

std::optional<std::string> Unescape(const std::string& Text)
{
    std::string Out;
    for (size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] != '\\') {
            Out += Text[I];
            continue;
        }
        // A lone backslash at the end, like an unknown escape below, makes the whole text invalid,
        // and Load then refuses the file.
        if (++I == Text.size())
            return std::nullopt;
        switch (Text[I]) {
        case '\\': Out += '\\'; break;
        case 't': Out += '\t'; break;
        case 'n': Out += '\n'; break;
        case 'r': Out += '\r'; break;
        default: return std::nullopt;
        }
    }
    return Out;
}

std::optional<int64_t> ParseInt(const std::string& Text)
{
    if (Text.empty() || Text.size() > 19)
        return std::nullopt;
    size_t Start = Text[0] == '-' ? 1 : 0;
    if (Start == Text.size())
        return std::nullopt;
    for (size_t I = Start; I < Text.size(); ++I)
        if (Text[I] < '0' || Text[I] > '9')
            return std::nullopt;
    return std::stoll(Text);
}

} // namespace

// ConfirmDelayMs sets several paces: how old a change must be before a read can show it missing,
// the gap between checks, and when the server counts as silent. It must be in the unit of Now.
TOutbox::TOutbox(TSend Send, TClock Now, int64_t ConfirmDelayMs)
    : fSend(std::move(Send)), fNow(std::move(Now)), fDelay(ConfirmDelayMs)
{
}

void TOutbox::Add(const std::string& Id, const std::string& Payload, const TContext& Context)
{
    const Protocol::TCommand* Command = Protocol::FindCommand(Id);
    // Unknown commands and those that change nothing are neither kept nor sent from here; the same
    // goes for changes whose Confirm is None.
    if (!Command || Command->Kind != Protocol::TKind::Change)
        return;
    TEntry Entry;
    Entry.Id = Id;
    Entry.Payload = Payload;
    Entry.Confirm = Command->Confirm;
    switch (Command->Confirm) {
    case TConfirm::PaymentListed: {
        Entry.Key = Field(Payload, 1);
        if (Context.ShownCount >= 0) {
            // Alike payments recorded before and still unconfirmed are not in the shown list yet.
            int Earlier = 0;
            for (const TEntry& E : fEntries)
                if (E.Id == Id && E.Baseline >= 0 && Field(E.Payload, 1) == Entry.Key &&
                    Field(E.Payload, 2) == Field(Payload, 2) && SameAmount(Field(E.Payload, 3), Field(Payload, 3)) &&
                    AfterSeparator(E.Payload, 3) == AfterSeparator(Payload, 3))
                    ++Earlier;
            // With one alike payment shown and another still unconfirmed the baseline is 2, so
            // this one is confirmed only when three such rows are listed.
            Entry.Baseline = Context.ShownCount + Earlier;
        }
        break;
    }
    case TConfirm::PaymentGone:
        Entry.Key = Field(Payload, 1);
        // Keeps what the user saw of the row, so that another payment found later under the same
        // index is not taken for the one deleted.
        Entry.Row = Context.Row;
        break;
    case TConfirm::InvoiceListed: Entry.Key = Field(Payload, 3); break;
    // The key comes from the context and not from the payload, so the caller must fill in Customer
    // for this kind of change.
    case TConfirm::InvoiceGone: Entry.Key = Context.Customer; break;
    case TConfirm::NoteReadBack:
        Entry.Key = Field(Payload, 1);
        // Only the customer's latest text matters.
        std::erase_if(fEntries, [&](const TEntry& E) { return E.Id == Id && E.Key == Entry.Key; });
        break;
    case TConfirm::None: return;
    }
    fEntries.push_back(std::move(Entry));
    TEntry& Added = fEntries.back();
    // A payment without a baseline is held back: once sent, a count could already include it. The
    // reply to this read lets Decide set the baseline and transmit.
    if (Added.Confirm == TConfirm::PaymentListed && Added.Baseline < 0)
        AskCheck(Added);
    else
        Transmit(Added);
    Changed();
}

void TOutbox::Add(const std::string& Id, const std::string& Payload) { Add(Id, Payload, TContext()); }

void TOutbox::Transmit(TEntry& Entry)
{
    // Renewed at every send, so a read must be asked a full delay after the latest sending to
    // count against the change.
    Entry.SentAt = fNow();
    fSend(Entry.Id, Entry.Payload, false);
}

void TOutbox::AskCheck(TEntry& Entry)
{
    // Remembered so that AskDue does not repeat the read before a delay has passed.
    Entry.CheckAskedAt = fNow();
    fSend(std::string(Protocol::ConfirmingRead(Entry.Confirm)), Entry.Key, true);
}

void TOutbox::Asked(const std::string& Id, const std::string& Key, bool ByOutbox)
{
    const int64_t Now = fNow();
    std::deque<TAsk>& Asks = fAsks[Id];
    // With a delay of 5000, asks older than 20000 are forgotten; a lost read would otherwise keep
    // empty tables from being attributed.
    std::erase_if(Asks, [&](const TAsk& A) { return Now - A.At > kAskLifetimeDelays * fDelay; });
    Asks.push_back({Key, Now, ByOutbox});
    // Only the first ask since the last reply sets the time, so asking again does not postpone
    // ServerSilent.
    if (fFirstAskSinceReply < 0)
        fFirstAskSinceReply = Now;
}

void TOutbox::Withdrawn(const std::string& Id, const std::string& Key)
{
    // Forgets the oldest ask of this key only; left in place, it could lend its time to a later
    // reply or make an empty table ambiguous.
    std::deque<TAsk>& Asks = fAsks[Id];
    for (auto It = Asks.begin(); It != Asks.end(); ++It)
        if (It->Key == Key) {
            Asks.erase(It);
            return;
        }
}

TOutbox::TAttribution TOutbox::Reply(const std::string& Id, const std::string& Payload)
{
    // Any reply ends the silence, even one to a read that confirms nothing.
    fFirstAskSinceReply = -1;
    const std::string_view Read = Id;
    if (Read != "GRILLEPAIEMENTS" && Read != "GRILLEFACTURES" && Read != "GETNOTECLIENT")
        return {};
    const int64_t Now = fNow();
    std::deque<TAsk>& Asks = fAsks[Id];
    std::erase_if(Asks, [&](const TAsk& A) { return Now - A.At > kAskLifetimeDelays * fDelay; });

    // The payload names its key when it has rows (or, for a note, always); an empty table
    // answers the one key still awaited, if only one is.
    std::optional<std::string> Key;
    if (!Payload.empty())
        Key = Field(Payload, 1);
    else if (!Asks.empty()) {
        // Two waiting asks for the same invoice still give one key; asks for two different
        // invoices give none.
        bool OneKey = true;
        for (const TAsk& A : Asks)
            OneKey = OneKey && A.Key == Asks.front().Key;
        if (OneKey)
            Key = Asks.front().Key;
    }
    TAttribution Result;
    // Without a key nothing is decided and the remembered asks stay.
    if (!Key)
        return Result;
    Result.Key = Key;
    // The oldest ask of that key is the one answered (requests and replies keep their order
    // unless the network reorders them; the oldest is the cautious choice for a decision).
    int64_t AskedAt = -1;
    for (auto It = Asks.begin(); It != Asks.end(); ++It)
        if (It->Key == *Key) {
            // The time decides whether absence counts; it stays -1 when no ask of this key is
            // remembered.
            AskedAt = It->At;
            Result.AskedByOutbox = It->ByOutbox;
            Asks.erase(It);
            break;
        }
    // A read of a key whose change the outbox awaits is its check, whoever asked it first.
    for (const TEntry& E : fEntries)
        Result.AskedByOutbox = Result.AskedByOutbox || (Protocol::ConfirmingRead(E.Confirm) == Id && E.Key == *Key);
    // Comes after the loop above because it may erase the very entries that loop looks for.
    Decide(Id, *Key, Payload, AskedAt);
    return Result;
}

void TOutbox::Decide(const std::string& Id, const std::string& Key, const std::string& Payload, int64_t AskedAt)
{
    // A note is free text that may hold ';', so it is not cut into rows but compared whole further
    // down.
    const std::vector<std::vector<std::string>> Table =
        Id == "GETNOTECLIENT" ? std::vector<std::vector<std::string>>{} : Rows(Payload);
    // A read shows a change absent only when it was asked long enough after the change was
    // sent: before that, the change may still be on its way.
    auto Decisive = [&](const TEntry& E) { return AskedAt >= 0 && E.SentAt >= 0 && AskedAt >= E.SentAt + fDelay; };
    bool Modified = false;
    // Unconfirmed payments alike that precede, per payment text: their copies are not shown yet.
    std::map<std::string, int> EarlierAlike;
    for (auto It = fEntries.begin(); It != fEntries.end();) {
        TEntry& E = *It;
        if (Protocol::ConfirmingRead(E.Confirm) != Id || E.Key != Key) {
            ++It;
            continue;
        }
        bool Present = false;
        bool Confirmed = false;
        switch (E.Confirm) {
        case TConfirm::PaymentListed: {
            int Shown = 0;
            for (const auto& Row : Table)
                Shown += PaymentMatches(Row, E.Payload) ? 1 : 0; // as CountAlike, on rows already split
            // Amounts are put in cents so that "12,5" and "12.50" fall under the same text when
            // alike payments are counted.
            const std::string Alike = Field(E.Payload, 2) + ";" +
                                      std::to_string(Cents(Field(E.Payload, 3)).value_or(0)) + ";" +
                                      AfterSeparator(E.Payload, 3);
            if (E.Baseline < 0) {
                // Two held payments alike with one such row already shown get baselines 1 and 2,
                // so each waits for a row of its own.
                E.Baseline = Shown + EarlierAlike[Alike];
                ++EarlierAlike[Alike];
                Transmit(E);
                AskCheck(E);
                Modified = true;
                ++It;
                continue;
            }
            // With baselines 0 and 1 and one row shown, the first entry is confirmed and the
            // second keeps waiting for two rows.
            Confirmed = Shown >= E.Baseline + 1;
            if (!Confirmed)
                ++EarlierAlike[Alike];
            break;
        }
        case TConfirm::PaymentGone: {
            const std::string Index = Field(E.Payload, 2);
            // Index and content must both match for the payment to count as still there; a
            // different payment under that index confirms the deletion.
            for (const auto& Row : Table)
                Present = Present || (Row[1] == Index && RowMatches(Row, E.Row));
            Confirmed = !Present;
            break;
        }
        case TConfirm::InvoiceListed:
        case TConfirm::InvoiceGone: {
            const std::string Number = Field(E.Payload, 1);
            for (const auto& Row : Table)
                Present = Present || Row[1] == Number;
            // The same search serves both changes: finding the number confirms an addition, not
            // finding it confirms a removal.
            Confirmed = E.Confirm == TConfirm::InvoiceListed ? Present : !Present;
            break;
        }
        // Compares all that follows the first ';' exactly, so a note changed in any way on the
        // server does not confirm the entry.
        case TConfirm::NoteReadBack: Confirmed = AfterSeparator(Payload, 1) == AfterSeparator(E.Payload, 1); break;
        case TConfirm::None: break;
        }
        if (Confirmed) {
            // Traced before the erase, after which E no longer refers to a live entry.
            Messenger.Trace("Outbox : confirme", E.Id, E.Payload);
            It = fEntries.erase(It);
            Modified = true;
            continue;
        }
        // With a delay of 5000 and a change sent at 10000, a read asked at 14000 that lacks it
        // changes nothing, while one asked at 15000 causes a resend. A reply of unknown asking
        // time can confirm but not resend.
        if (Decisive(E)) {
            Messenger.Trace("Outbox : absent du serveur, renvoi", E.Id, E.Payload);
            // Moves SentAt to now, so a read asked right after can confirm the change but not
            // trigger another resend.
            Transmit(E);
            // Its read right behind it, as the window asks after a change: it confirms at once.
            AskCheck(E);
            Modified = true;
        }
        ++It;
    }
    // Told once after the loop, when the list is settled and no iterator is in use.
    if (Modified)
        Changed();
}

void TOutbox::Tick() { AskDue(false); }

void TOutbox::Recheck() { AskDue(true); }

// Always lifts only the gap between checks; a change sent less than a delay ago is still left
// alone, since its absence would prove nothing yet.
void TOutbox::AskDue(bool Always)
{
    const int64_t Now = fNow();
    std::set<std::pair<std::string, std::string>> Asked;
    for (TEntry& E : fEntries) {
        // A negative SentAt marks a payment waiting for its baseline; its read is what releases
        // it, so it need not wait.
        const bool SentLongAgo = E.SentAt < 0 || Now - E.SentAt >= fDelay;
        const bool CheckDue = Always || E.CheckAskedAt < 0 || Now - E.CheckAskedAt >= fDelay;
        if (!SentLongAgo || !CheckDue)
            continue;
        const std::pair<std::string, std::string> Read(std::string(Protocol::ConfirmingRead(E.Confirm)), E.Key);
        // Entries confirmed by the same read share one request. The others are only stamped as
        // asked, so that the next Tick does not repeat it for them.
        if (Asked.insert(Read).second)
            AskCheck(E);
        else
            E.CheckAskedAt = Now;
    }
}

// False when no ask awaits a reply, however long ago the server last spoke.
bool TOutbox::ServerSilent() const { return fFirstAskSinceReply >= 0 && fNow() - fFirstAskSinceReply >= fDelay; }

std::vector<std::string> TOutbox::PendingPayments(const std::string& Invoice) const
{
    std::vector<std::string> Out;
    for (const TEntry& E : fEntries)
        if (E.Confirm == TConfirm::PaymentListed && E.Key == Invoice)
            Out.push_back(AfterSeparator(E.Payload, 1));
    return Out;
}

// Uses the same match as Decide, so a count taken from a shown table can serve as the baseline of
// a new payment.
int TOutbox::CountAlike(const std::string& Table, const std::string& Payment)
{
    int Count = 0;
    for (const auto& Row : Rows(Table))
        Count += PaymentMatches(Row, Payment) ? 1 : 0;
    return Count;
}

bool TOutbox::HasPendingTwin(const std::string& Invoice, const std::string& Amount, const std::string& Note) const
{
    // The date is left out: the same amount and note on another day is a twin too, and "12,5"
    // equals "12.50".
    for (const TEntry& E : fEntries)
        if (E.Confirm == TConfirm::PaymentListed && E.Key == Invoice && SameAmount(Field(E.Payload, 3), Amount) &&
            AfterSeparator(E.Payload, 3) == Note)
            return true;
    return false;
}

void TOutbox::Changed()
{
    if (OnChanged)
        OnChanged();
}

std::string TOutbox::Serialize() const
{
    // One line per entry, six fields parted by tabs. Confirm is not written because Load takes it
    // from the command again.
    std::string Out;
    for (const TEntry& E : fEntries)
        Out += Escape(E.Id) + '\t' + Escape(E.Payload) + '\t' + Escape(E.Key) + '\t' + std::to_string(E.Baseline) +
               '\t' + Escape(E.Row) + '\t' + std::to_string(E.SentAt) + '\n';
    return Out;
}

bool TOutbox::Load(const std::string& Text)
{
    // Filled apart, so that a bad line leaves the current entries untouched.
    std::deque<TEntry> Loaded;
    std::istringstream In(Text);
    std::string Line;
    while (std::getline(In, Line)) {
        if (Line.empty())
            continue;
        std::vector<std::string> Parts;
        size_t Start = 0;
        while (true) {
            const size_t Tab = Line.find('\t', Start);
            Parts.push_back(Line.substr(Start, Tab == std::string::npos ? std::string::npos : Tab - Start));
            if (Tab == std::string::npos)
                break;
            Start = Tab + 1;
        }
        // Escaped fields hold no raw tab, so a line written by Serialize splits into exactly six.
        if (Parts.size() != 6)
            return false;
        TEntry E;
        const auto Id = Unescape(Parts[0]);
        const auto Payload = Unescape(Parts[1]);
        const auto Key = Unescape(Parts[2]);
        const auto Baseline = ParseInt(Parts[3]);
        const auto Row = Unescape(Parts[4]);
        const auto SentAt = ParseInt(Parts[5]);
        const Protocol::TCommand* Command = Id ? Protocol::FindCommand(*Id) : nullptr;
        // An Id that is unknown or no longer a change fails the whole load, not just its line.
        if (!Payload || !Key || !Baseline || !Row || !SentAt || !Command || Command->Kind != Protocol::TKind::Change)
            return false;
        E.Id = *Id;
        E.Payload = *Payload;
        E.Confirm = Command->Confirm;
        E.Key = *Key;
        E.Baseline = static_cast<int>(*Baseline);
        E.Row = *Row;
        E.SentAt = *SentAt;
        Loaded.push_back(std::move(E));
    }
    // Replaces the entries instead of adding to them; an empty text is valid and clears the list.
    fEntries = std::move(Loaded);
    Changed();
    return true;
}

bool TOutbox::SaveTo(const std::string& Path) const
{
    const std::string Temporary = Path + ".tmp";
    {
        std::ofstream Out(Temporary, std::ios::binary | std::ios::trunc);
        Out << Serialize();
        // Pushes buffered data out before the test, so that a full disk shows here and the old
        // file is kept.
        Out.flush();
        if (!Out) {
            Messenger.Error("TOutbox.SaveTo : ecriture impossible", Temporary);
            return false;
        }
    }
    // The rename replaces the file in one step: a crash leaves the old list or the new one.
    std::error_code Error;
    // The temporary sits beside the target, so the rename stays in one directory, and the inner
    // block has closed it by now.
    std::filesystem::rename(Temporary, Path, Error);
    if (Error) {
        Messenger.Error("TOutbox.SaveTo : renommage impossible", Path, Error.message());
        return false;
    }
    return true;
}

bool TOutbox::LoadFrom(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    // A file that does not exist also gives false, with the entries unchanged and nothing
    // reported.
    if (!In)
        return false;
    std::ostringstream Text;
    Text << In.rdbuf();
    // Closed before a possible rename, which Windows can refuse on an open file.
    In.close();
    if (!Load(Text.str())) {
        // The next save would write an empty list over it: the changes it holds are kept
        // aside, under a name no later run overwrites, for someone to look at.
        std::string Aside = Path + ".illisible";
        // The first file takes ".illisible", the next ".illisible.2", then ".illisible.3".
        for (int N = 2; std::filesystem::exists(Aside); ++N)
            Aside = Path + ".illisible." + std::to_string(N);
        std::error_code Error;
        std::filesystem::rename(Path, Aside, Error);
        Messenger.Error("TOutbox.LoadFrom : fichier illisible, mis de cote", Path, Aside);
        return false;
    }
    return true;
}
