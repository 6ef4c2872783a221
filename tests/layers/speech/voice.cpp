// A subsystem that includes its sibling, and one that climbs out of its folder.
#include "../app/main_loop.h"
#include "remote/receiver.h"
#include "speech/energy_cutter.h"
