#pragma once
// The commands spoken with the two servers and what each one is: which server it
// goes to, whether it reads or changes data, how a request still waiting in the send queue
// is superseded by a newer one, and which read confirms a change. The client's send path,
// its outbox, the refresh hand-over, the reference server's dispatcher and the test peer
// all take these facts from here, so a command cannot be known to one and missed by another.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Protocol {

enum class TChannel {
    Compta,
    Gestion
};

enum class TKind {
    Read,
    Change
};

// The seventeen commands of the documented protocol: the reads behind the three grids and
// the payment panel, the invoice reads of both servers, the customer's note (read and
// change), the statements and the week's due invoices, then the changes to invoices
// followed and to payments; last, our own question for the extensions a server speaks.
// Code that dispatches requests or handles replies switches on these; the wire names are
// the table's.
enum class TCommandId {
    GrilleClients,
    UpdateGrilleClients,
    GrilleFactures,
    UpdateGrilleFactures,
    GrillePaiements,
    PavePaiements,
    InfoComptaFacture,
    InfoComptableFacture,
    GetNoteClient,
    SetNoteClient,
    ReleveClient,
    RelevePaysVille,
    ListeFacturesEchuesUneSemaine,
    AddFacture,
    AddPaiement,
    SupprFacture,
    SupprPaiement,
    // Asked once per channel; a server without extensions ignores it like any unknown word.
    Extensions,
    // Our aging read, asked only of a server that names it in its EXTENSIONS answer.
    Anteriorite
};
constexpr size_t kCommandCount = 19;

// How a new request treats one of the same command still waiting in the send queue.
enum class TSupersede {
    Never,     // every request leaves
    ByCommand, // the new one replaces any waiting one: only the latest selection matters
    ByKey      // the new one replaces a waiting one with the same first field (a note per customer)
};

// The read that shows whether a change has reached the server.
enum class TConfirm {
    None,          // a read: nothing to confirm
    PaymentListed, // GRILLEPAIEMENTS of the invoice shows one more such payment
    PaymentGone,   // GRILLEPAIEMENTS of the invoice no longer shows that index
    InvoiceListed, // GRILLEFACTURES of the customer lists the invoice
    InvoiceGone,   // GRILLEFACTURES of the customer no longer lists it
    NoteReadBack   // GETNOTECLIENT of the customer gives the same text back
};

struct TCommand {
    TCommandId Id;
    std::string_view Name;
    TChannel Channel;
    TKind Kind;
    TSupersede Supersede;
    TConfirm Confirm;
    // False for the one request handed straight to the channel (the week's due invoices).
    bool Buffered;
};

// Every command, in the order of TCommandId: Commands()[size_t(Id)] is the entry of Id.
std::span<const TCommand> Commands();

// The entry of Name, compared exactly; nullptr for a name outside the protocol.
const TCommand* FindCommand(std::string_view Name);
// The entry of Id, and its name on the wire.
const TCommand& Command(TCommandId Id);
std::string_view Name(TCommandId Id);
// The command named Name, when it is one of the protocol's.
std::optional<TCommandId> IdOf(std::string_view Name);

bool IsChange(std::string_view Name);

// The read command that confirms a change of that kind ("GRILLEPAIEMENTS", ...); empty for None.
std::string_view ConfirmingRead(TConfirm Confirm);

// The change-key extension ("CLES" in the reply to EXTENSIONS, whose payload lists the
// extensions a server speaks, ';'-separated). A keyed change carries "CLE=<key>;" in front
// of its documented payload, the key being 32 to 64 hexadecimal digits drawn at random by
// the client (at least 128 bits). The server answers it, under the change's identifier,
// with "CLE=<key>;OK" (";<index>" after it for a payment recorded) or
// "CLE=<key>;REFUSE;<reason in French>", and answers a repeated key with the first outcome
// without applying the change again.
constexpr std::string_view kExtensionKeys = "CLES";
constexpr std::string_view kKeyPrefix = "CLE=";
constexpr std::string_view kOutcomeDone = "OK";
constexpr std::string_view kOutcomeRefused = "REFUSE";
constexpr size_t kMinKeyDigits = 32;
constexpr size_t kMaxKeyDigits = 64;

// The aging extension ("ANTERIORITE" in the reply to EXTENSIONS): the request ANTERIORITE,
// with an empty payload, is answered under the same identifier with a table in the
// documented framing, one flat run of ';'-separated fields, six per customer that still owes
// something on its followed invoices: code; not yet due; 1 to 30; 31 to 60; 61 to 90; over
// 90 days past the due date (amounts as the server writes them, what remains due on each
// invoice). A customer that owes nothing has no record; an empty payload means none owes.
constexpr std::string_view kExtensionAging = "ANTERIORITE";
constexpr size_t kAgingFields = 6;

// The address-proof extension ("JETON=<token>" in the reply to EXTENSIONS, the token 32
// hexadecimal digits). The token is the server's proof that the sender receives what is sent
// to its address: the server derives it from that address under a secret of its own that it
// renews now and then. A client that was handed one may put "JETON=<token>;" in front of the
// documented payload of any request but EXTENSIONS (before "CLE=" of a keyed change), and
// our server takes it off before reading the request (also with the extension off). Until a request
// carries a valid token, the server sends at once no more than a small multiple of what it
// received, and the rest of a longer reply at a slower rate; a request with a stale or foreign
// token is served as one without. The token is worth asking again after a day.
constexpr std::string_view kExtensionProof = "JETON";
constexpr std::string_view kProofPrefix = "JETON=";
constexpr size_t kProofDigits = 32;

// The token of an EXTENSIONS reply that names the address-proof extension; empty if none.
std::string ProofOf(std::string_view ExtensionsPayload);
// "JETON=<Proof>;<Payload>".
std::string WithProof(std::string_view Proof, std::string_view Payload);
// A payload that begins with "JETON=<32 hexadecimal digits>;": the token and what follows.
struct TProved {
    std::string Proof;
    std::string Rest;
};
std::optional<TProved> SplitProof(std::string_view Payload);
// Payload without its token, if it has one.
std::string WithoutProof(std::string_view Payload);

// Whether Text is a change key (hexadecimal digits, within the bounds).
bool IsChangeKey(std::string_view Text);
// "CLE=<Key>;<Payload>".
std::string Keyed(std::string_view Key, std::string_view Payload);
// A payload that begins with "CLE=": its key (checked) and what follows its ';'. Nothing
// when Payload is not keyed or its key is malformed; Keyed says which.
struct TKeyed {
    std::string Key;
    std::string Rest;
};
std::optional<TKeyed> SplitKeyed(std::string_view Payload);
bool StartsKeyed(std::string_view Payload);
// The outcome of a keyed change, as the server answers it after "CLE=<key>;" and keeps it
// for the key: "OK", "OK;<index>" for a payment recorded, or "REFUSE;<reason>".
struct TOutcome {
    bool Done = true;
    // Done: the payment's index, or empty; refused: the reason (French, may hold ';').
    std::string Detail;
    bool operator==(const TOutcome&) const = default;
};
std::string OutcomeText(const TOutcome& Outcome);
// Nothing for a text that is neither outcome.
std::optional<TOutcome> OutcomeOf(std::string_view Text);
// Whether the EXTENSIONS reply Payload names Extension.
bool Speaks(std::string_view Payload, std::string_view Extension);

// How long a server that keeps change keys keeps each one: "RETENTION=<days>" among the
// items of its EXTENSIONS reply, after "CLES" ("CLES;RETENTION=30"). A key older than that
// may have been forgotten, and the change sent again under it applied twice. A reply without
// the item (the servers before it) means kDefaultKeyRetentionDays.
constexpr std::string_view kRetentionPrefix = "RETENTION=";
constexpr int kDefaultKeyRetentionDays = 30;
// The retention the EXTENSIONS reply Payload names (a malformed or missing one: the default).
int KeyRetentionDays(std::string_view Payload);

} // namespace Protocol
