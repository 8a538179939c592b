#pragma once
// Moved to session/ (no Qt); kept so that code written against the old place still builds.
#include "session/LOutbox_Unit.h"
