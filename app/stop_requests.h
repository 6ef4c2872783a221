#pragma once
// Ending the program on a stop request from outside (a signal, the console
// closed): the request becomes a close request to the main loop, every wait
// ends early, and a process still busy 0.4 s later ends with status 0.

// Call first thing in main, before anything can block.
void end_on_stop_requests();
