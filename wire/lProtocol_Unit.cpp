#include "wire/lProtocol_Unit.h"

#include <array>

namespace Protocol {

namespace {

using enum TChannel;
using enum TKind;
using enum TSupersede;
using enum TConfirm;

constexpr std::array<TCommand, 17> kCommands = {{
    {"GRILLECLIENTS", Compta, Read, ByCommand, None, true},
    {"UPDATEGRILLECLIENTS", Compta, Read, Never, None, true},
    {"GRILLEFACTURES", Compta, Read, ByCommand, None, true},
    {"UPDATEGRILLEFACTURES", Compta, Read, Never, None, true},
    {"GRILLEPAIEMENTS", Compta, Read, ByCommand, None, true},
    {"PAVEPAIEMENTS", Compta, Read, ByCommand, None, true},
    {"INFOCOMPTAFACTURE", Compta, Read, Never, None, true},
    {"INFOCOMPTABLEFACTURE", Gestion, Read, Never, None, false},
    {"GETNOTECLIENT", Compta, Read, ByCommand, None, true},
    // Keystrokes in the note box: only the latest text of a customer needs to leave.
    {"SETNOTECLIENT", Compta, Change, ByKey, NoteReadBack, true},
    {"RELEVECLIENT", Compta, Read, ByCommand, None, true},
    {"RELEVEPAYSVILLE", Compta, Read, ByCommand, None, true},
    {"LISTEFACTURESECHUESUNESEMAINE", Compta, Read, Never, None, false},
    {"ADDFACTURE", Compta, Change, Never, InvoiceListed, true},
    // Two payments alike that the user really recorded are two: none replaces another.
    {"ADDPAIEMENT", Compta, Change, Never, PaymentListed, true},
    {"SUPPRFACTURE", Compta, Change, Never, InvoiceGone, true},
    {"SUPPRPAIEMENT", Compta, Change, Never, PaymentGone, true},
}};

// A change that no read confirms would sit in the outbox for ever.
constexpr bool EveryChangeConfirmed()
{
    for (const TCommand& C : kCommands)
        if ((C.Kind == Change) != (C.Confirm != None))
            return false;
    return true;
}
static_assert(EveryChangeConfirmed(), "every change, and only a change, has a confirming read");

} // namespace

std::span<const TCommand> Commands() { return kCommands; }

const TCommand* FindCommand(std::string_view Name)
{
    for (const TCommand& C : kCommands)
        if (C.Name == Name)
            return &C;
    return nullptr;
}

bool IsChange(std::string_view Name)
{
    const TCommand* C = FindCommand(Name);
    return C && C->Kind == Change;
}

std::string_view ConfirmingRead(TConfirm Confirm)
{
    switch (Confirm) {
    case None: return {};
    case PaymentListed:
    case PaymentGone: return "GRILLEPAIEMENTS";
    case InvoiceListed:
    case InvoiceGone: return "GRILLEFACTURES";
    case NoteReadBack: return "GETNOTECLIENT";
    }
    return {};
}

} // namespace Protocol
