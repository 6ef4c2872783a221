// A layer that includes every rank below it: nothing against the order.
#include "base/status.h"
#include "core/state.h"
#include "match/near_match.h"
#include "speech/voice_input.h"
