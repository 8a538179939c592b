#include "session/LOutboxFile_Unit.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "base/ltrace_unit.h"
#include "wire/lProtocol_Unit.h"
#include "wire/lRecords_Unit.h"
#include "wire/lValues_Unit.h"

namespace OutboxFile {

namespace {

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

// A whole number, all of Text, within the type's range.
template <typename T> std::optional<T> ParseNumber(const std::string& Text)
{
    T Value{};
    const char* End = Text.data() + Text.size();
    const auto [Ptr, Error] = std::from_chars(Text.data(), End, Value);
    if (Error != std::errc() || Ptr != End || Text.empty())
        return std::nullopt;
    return Value;
}

std::vector<std::string> SplitTabs(const std::string& Line)
{
    std::vector<std::string> Parts;
    for (std::string_view Part : Wire::SplitFields(Line, '\t'))
        Parts.emplace_back(Part);
    return Parts;
}

// "?" for unknown indexes, else the indexes joined by ','.
std::string IndexesText(const TOutbox::TEntry& E)
{
    if (!E.BeforeKnown)
        return "?";
    std::string Out;
    for (const std::string& Index : E.Before)
        Out += (Out.empty() ? "" : ",") + Index;
    return Out;
}

std::optional<std::set<std::string>> ParseIndexes(const std::string& Text)
{
    std::set<std::string> Out;
    if (Text.empty())
        return Out;
    for (std::string_view Index : Wire::SplitFields(Text, ',')) {
        if (!ParseNumber<int64_t>(std::string(Index)))
            return std::nullopt;
        Out.emplace(Index);
    }
    return Out;
}

// A line of the current version: Id, payload, key, indexes before ("?" unknown), deleted
// row, replaced note ("=" then the text, or "?"), sendings, state (0 pending, 1 to verify),
// delete once confirmed (0/1), change key (empty: sent without one), when it was made
// (seconds since 1970). Version 2 had no change key; the time came later in version 3
// (without it: unknown).
std::optional<TOutbox::TEntry> ParseLine(const std::string& Line)
{
    const std::vector<std::string> Parts = SplitTabs(Line);
    if (Parts.size() < 9 || Parts.size() > 11)
        return std::nullopt;
    if (Parts.size() >= 10 && !Parts[9].empty() && !Protocol::IsChangeKey(Parts[9]))
        return std::nullopt;
    TOutbox::TEntry E;
    const auto Id = Unescape(Parts[0]);
    const auto Payload = Unescape(Parts[1]);
    const auto Key = Unescape(Parts[2]);
    const auto Row = Unescape(Parts[4]);
    const auto Replaced = Unescape(Parts[5]);
    const auto Sends = ParseNumber<int>(Parts[6]);
    const auto State = ParseNumber<int>(Parts[7]);
    const auto DeleteOnConfirm = ParseNumber<int>(Parts[8]);
    const Protocol::TCommand* Command = Id ? Protocol::FindCommand(*Id) : nullptr;
    if (!Payload || !Key || !Row || !Replaced || !Sends || *Sends < 0 || !State || (*State != 0 && *State != 1) ||
        !DeleteOnConfirm || (*DeleteOnConfirm != 0 && *DeleteOnConfirm != 1) || !Command ||
        Command->Kind != Protocol::TKind::Change)
        return std::nullopt;
    if (Parts[3] != "?") {
        const auto Before = ParseIndexes(Parts[3]);
        if (!Before)
            return std::nullopt;
        E.BeforeKnown = true;
        E.Before = *Before;
    }
    if (*Replaced != "?") {
        if (Replaced->empty() || (*Replaced)[0] != '=')
            return std::nullopt;
        E.Replaced = Replaced->substr(1);
    }
    E.Id = *Id;
    E.Payload = *Payload;
    E.Confirm = Command->Confirm;
    E.Key = *Key;
    E.Row = *Row;
    E.Sends = std::min(*Sends, TOutbox::kMaxSends);
    E.State = *State == 1 ? TOutbox::TState::ToVerify : TOutbox::TState::Pending;
    E.DeleteOnConfirm = *DeleteOnConfirm == 1;
    E.SentEarlier = E.Sends > 0;
    if (Parts.size() >= 10)
        E.ChangeKey = Parts[9];
    if (Parts.size() == 11) {
        const auto MadeAt = ParseNumber<int64_t>(Parts[10]);
        if (!MadeAt || *MadeAt < 0)
            return std::nullopt;
        E.MadeAt = *MadeAt;
    }
    return E;
}

// An amount the first version may have sent as typed ("12.5", "12,345"), in the text the
// server stores for it: two decimals, a comma, a third decimal rounded half away from zero
// as the server rounds it. Compared as sent, it would never be found, and sent again until
// its sendings were spent, each recorded. Nothing for a text that is no amount.
std::optional<std::string> CanonicalAmount(std::string_view Text)
{
    if (const std::optional<int64_t> Cents = Wire::CentsOfExact(Text))
        return Wire::CentsText(*Cents);
    const size_t Mark = Text.find_first_of(".,");
    if (Mark == std::string_view::npos || Text.size() <= Mark + 3)
        return std::nullopt;
    const std::string_view Rest = Text.substr(Mark + 3);
    if (!std::all_of(Rest.begin(), Rest.end(), [](char C) { return C >= '0' && C <= '9'; }))
        return std::nullopt;
    const std::optional<int64_t> Kept = Wire::CentsOfExact(Text.substr(0, Mark + 3));
    if (!Kept)
        return std::nullopt;
    const int64_t Up = Rest[0] >= '5' ? 1 : 0;
    return Wire::CentsText(*Kept + (Text.starts_with('-') ? -Up : Up));
}

// A line of the first version (no version line): Id, payload, key, how many payments alike
// the invoice had, deleted row, wall-clock sending time.
std::optional<TOutbox::TEntry> ParseFirstVersionLine(const std::string& Line)
{
    const std::vector<std::string> Parts = SplitTabs(Line);
    if (Parts.size() != 6)
        return std::nullopt;
    TOutbox::TEntry E;
    const auto Id = Unescape(Parts[0]);
    const auto Payload = Unescape(Parts[1]);
    const auto Key = Unescape(Parts[2]);
    const auto Baseline = ParseNumber<int>(Parts[3]);
    const auto Row = Unescape(Parts[4]);
    const auto SentAt = ParseNumber<int64_t>(Parts[5]);
    const Protocol::TCommand* Command = Id ? Protocol::FindCommand(*Id) : nullptr;
    if (!Payload || !Key || !Baseline || *Baseline < -1 || !Row || !SentAt || !Command ||
        Command->Kind != Protocol::TKind::Change)
        return std::nullopt;
    E.Id = *Id;
    E.Payload = *Payload;
    if (Command->Id == Protocol::TCommandId::AddPaiement) {
        Wire::TPaymentRequest Payment = Wire::PaymentOf(*Payload);
        if (const std::optional<std::string> Amount = CanonicalAmount(Payment.Amount); Amount && Payment.Complete) {
            Payment.Amount = *Amount;
            E.Payload = Wire::PaymentPayload(Payment);
        }
    }
    E.Confirm = Command->Confirm;
    E.Key = *Key;
    E.LegacyBaseline = *Baseline;
    E.SentEarlier = *SentAt != -1;
    E.Row = *Row;
    return E;
}

} // namespace

std::string Text(const std::deque<TOutbox::TEntry>& Entries)
{
    std::string Out = std::string(TOutbox::kVersionLine) + '\n';
    for (const TOutbox::TEntry& E : Entries)
        Out += Escape(E.Id) + '\t' + Escape(E.Payload) + '\t' + Escape(E.Key) + '\t' + IndexesText(E) + '\t' +
               Escape(E.Row) + '\t' + (E.Replaced ? "=" + Escape(*E.Replaced) : std::string("?")) + '\t' +
               std::to_string(E.Sends) + '\t' + (E.State == TOutbox::TState::ToVerify ? "1" : "0") + '\t' +
               (E.DeleteOnConfirm ? "1" : "0") + '\t' + E.ChangeKey + '\t' + std::to_string(E.MadeAt) + '\n';
    return Out;
}

std::deque<TOutbox::TEntry> Read(const std::string& Text, TOutbox::TLoadReport& Report)
{
    std::deque<TOutbox::TEntry> Loaded;
    std::istringstream In(Text);
    std::string Line;
    // No version line: a file of the first version, taken over once.
    bool FirstLine = true;
    bool FirstVersion = false;
    bool UnknownVersion = false;
    while (std::getline(In, Line)) {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (FirstLine) {
            FirstLine = false;
            // Version 2 lines are version 3 lines without a change key.
            if (Line == TOutbox::kVersionLine || Line == "Corvane-Outbox 2")
                continue;
            if (Line.rfind("Corvane-Outbox ", 0) == 0) {
                // Kept aside with its lines, so that the version that wrote them can read them.
                UnknownVersion = true;
                Report.BadLines.push_back(Line);
                Report.HeaderAside = true;
                continue;
            } else
                FirstVersion = true;
        }
        if (Line.empty())
            continue;
        std::optional<TOutbox::TEntry> Entry;
        if (!UnknownVersion)
            Entry = FirstVersion ? ParseFirstVersionLine(Line) : ParseLine(Line);
        if (!Entry) {
            Report.BadLines.push_back(Line);
            continue;
        }
        Loaded.push_back(std::move(*Entry));
    }
    Report.Loaded = static_cast<int>(Loaded.size());
    return Loaded;
}

bool Write(const std::string& Path, const std::string& Text)
{
    const std::string Temporary = Path + ".tmp";
    {
        std::ofstream Out(Temporary, std::ios::binary | std::ios::trunc);
        Out << Text;
        Out.flush();
        if (!Out) {
            Messenger.Error("TOutbox.SaveTo : ecriture impossible", Temporary);
            return false;
        }
    }
    // The rename replaces the file in one step: a crash leaves the old list or the new one.
    std::error_code Error;
    std::filesystem::rename(Temporary, Path, Error);
    if (Error) {
        Messenger.Error("TOutbox.SaveTo : renommage impossible", Path, Error.message());
        return false;
    }
    return true;
}

std::optional<std::string> ReadText(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    if (!In)
        return std::nullopt;
    std::ostringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

std::string SetAside(const std::string& Path, const std::vector<std::string>& Lines)
{
    std::string Aside = Path + ".illisible";
    for (int N = 2; std::filesystem::exists(Aside); ++N)
        Aside = Path + ".illisible." + std::to_string(N);
    std::ofstream Out(Aside, std::ios::binary | std::ios::trunc);
    for (const std::string& Line : Lines)
        Out << Line << '\n';
    Out.flush();
    if (!Out)
        Messenger.Error("TOutbox.LoadFrom : lignes illisibles non sauvegardees", Aside);
    return Aside;
}

} // namespace OutboxFile
