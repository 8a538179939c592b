#pragma once
// Moved to session/ (no Qt); kept so that code written against the old place still builds.
#include "session/LPaymentInput_Unit.h"
