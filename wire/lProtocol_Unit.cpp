/*
 * Holds the constant table of protocol commands and the text codecs for what rides in front of or
 * inside a payload: change keys, address proofs, outcomes and the items of an EXTENSIONS reply.
 * Lookups by name scan the table and lookups by id index it, so compile-time checks pin its order.
 * The wrappers prepend a prefix and a ';', and the matching splitters take them off again,
 * validating the digits and returning nothing on a mismatch. When both wrappers are used, the
 * proof goes outside the key, so it has to be removed before SplitKeyed can see "CLE=". The
 * functions keep no state between calls.
 */
#include "wire/lProtocol_Unit.h"

#include <array>
#include <charconv>

namespace Protocol {

namespace {

using enum TChannel;
using enum TKind;
using enum TSupersede;
using enum TConfirm;

// Columns follow TCommand: id, wire name, channel, kind, supersede rule, confirming read,
// buffered. A new command needs its enumerator, a larger kCommandCount and a row at the same
// position.
constexpr std::array<TCommand, kCommandCount> kCommands = {{
    {TCommandId::GrilleClients, "GRILLECLIENTS", Compta, Read, ByCommand, None, true},
    {TCommandId::UpdateGrilleClients, "UPDATEGRILLECLIENTS", Compta, Read, Never, None, true},
    {TCommandId::GrilleFactures, "GRILLEFACTURES", Compta, Read, ByCommand, None, true},
    {TCommandId::UpdateGrilleFactures, "UPDATEGRILLEFACTURES", Compta, Read, Never, None, true},
    {TCommandId::GrillePaiements, "GRILLEPAIEMENTS", Compta, Read, ByCommand, None, true},
    {TCommandId::PavePaiements, "PAVEPAIEMENTS", Compta, Read, ByCommand, None, true},
    {TCommandId::InfoComptaFacture, "INFOCOMPTAFACTURE", Compta, Read, Never, None, true},
    {TCommandId::InfoComptableFacture, "INFOCOMPTABLEFACTURE", Gestion, Read, Never, None, false},
    {TCommandId::GetNoteClient, "GETNOTECLIENT", Compta, Read, ByCommand, None, true},
    // Keystrokes in the note box: only the latest text of a customer needs to leave.
    {TCommandId::SetNoteClient, "SETNOTECLIENT", Compta, Change, ByKey, NoteReadBack, true},
    {TCommandId::ReleveClient, "RELEVECLIENT", Compta, Read, ByCommand, None, true},
    {TCommandId::RelevePaysVille, "RELEVEPAYSVILLE", Compta, Read, ByCommand, None, true},
    {TCommandId::ListeFacturesEchuesUneSemaine, "LISTEFACTURESECHUESUNESEMAINE", Compta, Read, Never, None, false},
    {TCommandId::AddFacture, "ADDFACTURE", Compta, Change, Never, InvoiceListed, true},
    // Two payments alike that the user really recorded are two: none replaces another.
    {TCommandId::AddPaiement, "ADDPAIEMENT", Compta, Change, Never, PaymentListed, true},
    {TCommandId::SupprFacture, "SUPPRFACTURE", Compta, Change, Never, InvoiceGone, true},
    {TCommandId::SupprPaiement, "SUPPRPAIEMENT", Compta, Change, Never, PaymentGone, true},
    {TCommandId::Extensions, "EXTENSIONS", Compta, Read, Never, None, true},
    {TCommandId::Anteriorite, "ANTERIORITE", Compta, Read, ByCommand, None, true},
}};

// A change that no read confirms would sit in the outbox for ever.
constexpr bool EveryChangeConfirmed()
{
    // Both sides are booleans, so a row fails when it is a change without a confirmation and also
    // when it is a read with one.
    for (const TCommand& C : kCommands)
        if ((C.Kind == Change) != (C.Confirm != None))
            return false;
    return true;
}
static_assert(EveryChangeConfirmed(), "every change, and only a change, has a confirming read");

// The table is indexed by the enum.
constexpr bool InIdOrder()
{
    // A forgotten row is caught too: std::array fills the missing tail with zeroed entries whose
    // Id is 0, which differs from their position.
    for (size_t I = 0; I < kCommands.size(); ++I)
        if (static_cast<size_t>(kCommands[I].Id) != I)
            return false;
    return true;
}
static_assert(InIdOrder(), "the table lists the commands in the order of TCommandId");

} // namespace

std::span<const TCommand> Commands() { return kCommands; }

// The pointer refers to the static table, so it stays valid for the whole run and the caller must
// not free it.
const TCommand* FindCommand(std::string_view Name)
{
    for (const TCommand& C : kCommands)
        if (C.Name == Name)
            return &C;
    return nullptr;
}

// Indexes without a bounds check: Id must be one of the enumerators, not a number cast from
// outside.
const TCommand& Command(TCommandId Id) { return kCommands[static_cast<size_t>(Id)]; }

std::string_view Name(TCommandId Id) { return Command(Id).Name; }

std::optional<TCommandId> IdOf(std::string_view Name)
{
    const TCommand* C = FindCommand(Name);
    return C ? std::optional<TCommandId>(C->Id) : std::nullopt;
}

// A name outside the protocol gives false, the same answer as a read; use FindCommand to tell the
// two apart.
bool IsChange(std::string_view Name)
{
    const TCommand* C = FindCommand(Name);
    return C && C->Kind == Change;
}

// Listing and removal share a read, because the same grid shows that an entry has appeared or
// gone.
std::string_view ConfirmingRead(TConfirm Confirm)
{
    switch (Confirm) {
    case None: return {};
    case PaymentListed:
    case PaymentGone: return Name(TCommandId::GrillePaiements);
    case InvoiceListed:
    case InvoiceGone: return Name(TCommandId::GrilleFactures);
    case NoteReadBack: return Name(TCommandId::GetNoteClient);
    }
    // Reached only for a value that is no enumerator; it is then treated like None.
    return {};
}

bool IsChangeKey(std::string_view Text)
{
    if (Text.size() < kMinKeyDigits || Text.size() > kMaxKeyDigits)
        return false;
    for (char C : Text)
        if (!((C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F')))
            return false;
    return true;
}

// Key is inserted unchecked; one that IsChangeKey rejects yields a payload that SplitKeyed
// refuses.
std::string Keyed(std::string_view Key, std::string_view Payload)
{
    std::string Out(kKeyPrefix);
    Out += Key;
    Out += ';';
    Out += Payload;
    return Out;
}

bool StartsKeyed(std::string_view Payload) { return Payload.starts_with(kKeyPrefix); }

std::optional<TKeyed> SplitKeyed(std::string_view Payload)
{
    if (!StartsKeyed(Payload))
        return std::nullopt;
    const std::string_view Tail = Payload.substr(kKeyPrefix.size());
    const size_t Sep = Tail.find(';');
    // Without a ';' Sep is npos and substr takes the whole tail, so "CLE=<key>" alone is accepted
    // as a key with an empty rest.
    const std::string_view Key = Tail.substr(0, Sep);
    if (!IsChangeKey(Key))
        return std::nullopt;
    return TKeyed{std::string(Key), Sep == std::string_view::npos ? std::string() : std::string(Tail.substr(Sep + 1))};
}

namespace {
bool HexDigits(std::string_view Text, size_t Count)
{
    if (Text.size() != Count)
        return false;
    for (char C : Text)
        if (!((C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F')))
            return false;
    return true;
}
} // namespace

// Walks the ';'-separated items and returns the first well-formed token. An item with the prefix
// but the wrong length or a non-hexadecimal character is passed over, and the search goes on.
std::string ProofOf(std::string_view ExtensionsPayload)
{
    while (!ExtensionsPayload.empty()) {
        const size_t Sep = ExtensionsPayload.find(';');
        const std::string_view Word = ExtensionsPayload.substr(0, Sep);
        if (Word.starts_with(kProofPrefix) && HexDigits(Word.substr(kProofPrefix.size()), kProofDigits))
            return std::string(Word.substr(kProofPrefix.size()));
        if (Sep == std::string_view::npos)
            break;
        // Drops the item and its ';'. A reply ending in ';' leaves an empty view, which ends the
        // loop.
        ExtensionsPayload.remove_prefix(Sep + 1);
    }
    return {};
}

std::string WithProof(std::string_view Proof, std::string_view Payload)
{
    std::string Out(kProofPrefix);
    Out += Proof;
    Out += ';';
    Out += Payload;
    return Out;
}

std::optional<TProved> SplitProof(std::string_view Payload)
{
    if (!Payload.starts_with(kProofPrefix))
        return std::nullopt;
    const std::string_view Tail = Payload.substr(kProofPrefix.size());
    const size_t Sep = Tail.find(';');
    // Unlike a change key, a token must be followed by ';'. Otherwise the payload counts as having
    // no proof and WithoutProof returns it whole.
    if (Sep == std::string_view::npos || !HexDigits(Tail.substr(0, Sep), kProofDigits))
        return std::nullopt;
    return TProved{std::string(Tail.substr(0, Sep)), std::string(Tail.substr(Sep + 1))};
}

std::string WithoutProof(std::string_view Payload)
{
    std::optional<TProved> Proved = SplitProof(Payload);
    return Proved ? std::move(Proved->Rest) : std::string(Payload);
}

// A refusal is written with its ';' even when the reason is empty ("REFUSE;"), while a success
// without detail is the bare "OK".
std::string OutcomeText(const TOutcome& Outcome)
{
    std::string Out(Outcome.Done ? kOutcomeDone : kOutcomeRefused);
    if (!Outcome.Done || !Outcome.Detail.empty()) {
        Out += ';';
        Out += Outcome.Detail;
    }
    return Out;
}

std::optional<TOutcome> OutcomeOf(std::string_view Text)
{
    const size_t Sep = Text.find(';');
    const std::string_view Word = Text.substr(0, Sep);
    const std::string Detail(Sep == std::string_view::npos ? std::string_view() : Text.substr(Sep + 1));
    // A success keeps only the field after "OK", so "OK;12;x" gives the detail "12". A refusal
    // keeps the full remainder, since a reason may itself hold ';'.
    if (Word == kOutcomeDone)
        return TOutcome{true, Detail.substr(0, Detail.find(';'))};
    if (Word == kOutcomeRefused)
        return TOutcome{false, Detail};
    return std::nullopt;
}

// Compares whole items, so "CLES" is found in "CLES;RETENTION=30" but "RETENTION" is not.
bool Speaks(std::string_view Payload, std::string_view Extension)
{
    while (!Payload.empty()) {
        const size_t Sep = Payload.find(';');
        if (Payload.substr(0, Sep) == Extension)
            return true;
        if (Sep == std::string_view::npos)
            break;
        Payload.remove_prefix(Sep + 1);
    }
    return false;
}

// The first item with the prefix decides, even when it is malformed; later ones are not read.
int KeyRetentionDays(std::string_view Payload)
{
    while (!Payload.empty()) {
        const size_t Sep = Payload.find(';');
        const std::string_view Item = Payload.substr(0, Sep);
        if (Item.starts_with(kRetentionPrefix)) {
            const std::string_view Digits = Item.substr(kRetentionPrefix.size());
            int Days = 0;
            const auto [Ptr, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Days);
            // from_chars stops at the first character that is no digit, so the end check turns
            // "30j" into the default instead of 30. Zero, negative and overflowing values also
            // give the default.
            if (Error == std::errc() && Ptr == Digits.data() + Digits.size() && Days > 0)
                return Days;
            return kDefaultKeyRetentionDays;
        }
        if (Sep == std::string_view::npos)
            break;
        Payload.remove_prefix(Sep + 1);
    }
    return kDefaultKeyRetentionDays;
}

} // namespace Protocol
