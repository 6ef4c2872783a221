#pragma once
// Ending the program on a stop request from outside (a signal, the console
// closed): the request becomes a close request to the main loop, every wait
// ends early, and a process still busy 0.4 s later ends with status 0.
#include "base/stop_request.h"

// Call first thing in main, before anything can block; the watch lasts as
// long as what it returns.
[[nodiscard]] StopWatch end_on_stop_requests();
