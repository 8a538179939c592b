// The "Tableau de bord" window seen from the main window: opened from the menu, told of the
// replies that change the tables it reads, and given the aging the server sends.
#include "app/LDashboard_Unit.h"
#include "app/corvane_client_unit.h"

void TCorvane_Form::TableauDeBord_MenuItemClick(QObject*)
{
    if (!fDashboard)
        fDashboard = new TDashboard_Form(this);
    fDashboard->Open();
}

bool TCorvane_Form::ServerSpeaks(std::string_view Extension) const
{
    return Protocol::Speaks(fServerExtensions, Extension);
}

void TCorvane_Form::TellDashboard(Protocol::TCommandId Command, const std::string& Payload)
{
    if (!fDashboard)
        return;
    using enum Protocol::TCommandId;
    switch (Command) {
    case Anteriorite: fDashboard->ReceiveAging(Payload); break;
    case GrilleClients:
    case UpdateGrilleClients:
    case GrilleFactures:
    case UpdateGrilleFactures:
    case Extensions: fDashboard->MainTableChanged(Command); break;
    default: break;
    }
}
