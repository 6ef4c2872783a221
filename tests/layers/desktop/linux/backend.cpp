// A backend that reaches up to the state record; its base include is fine.
#include "base/status.h"
#include "core/state.h"
