// The "Tableau de bord" window seen from the main window: opened from the menu; it follows
// the core's tables by itself.
#include "app/corvane_client_unit.h"
#include "app/dashboard/LDashboard_Unit.h"
#include "session/LClientSession_Unit.h"

void TCorvane_Form::TableauDeBord_MenuItemClick(QObject*)
{
    if (!fDashboard)
        fDashboard = new TDashboard_Form(*fSession, this);
    fDashboard->Open();
}

bool TCorvane_Form::ServerSpeaks(std::string_view Extension) const { return fSession->Speaks(Extension); }
