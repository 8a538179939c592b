#pragma once
// The seventeen commands spoken with the two servers and what each one is: which server it
// goes to, whether it reads or changes data, how a request still waiting in the send queue
// is superseded by a newer one, and which read confirms a change. The client's send path,
// its outbox, the refresh hand-over, the reference server's dispatcher and the test peer
// all take these facts from here, so a command cannot be known to one and missed by another.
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
    std::string_view Name;
    TChannel Channel;
    TKind Kind;
    TSupersede Supersede;
    TConfirm Confirm;
    // False for the one request handed straight to the channel (the week's due invoices).
    bool Buffered;
};

// Every command, in the order of the protocol's description.
std::span<const TCommand> Commands();

// The entry of Name, compared exactly; nullptr for a name outside the protocol.
const TCommand* FindCommand(std::string_view Name);

bool IsChange(std::string_view Name);

// The read command that confirms a change of that kind ("GRILLEPAIEMENTS", ...); empty for None.
std::string_view ConfirmingRead(TConfirm Confirm);

} // namespace Protocol
