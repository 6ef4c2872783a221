// A layer that includes a folder of its own rank and one above it; base is fine.
#include "base/utf8.h"
#include "core/state.h"
#include "net/http.h"
