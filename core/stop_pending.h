#pragma once
// Whether the command that runs should end before its next step: a stop was
// requested from outside (base/stop_request.h), or the window was asked to
// close while the command ran. The close request stays in the window's
// queue for the main loop, which then ends as it always does.
struct AppState;

bool stop_pending(const AppState& st);
