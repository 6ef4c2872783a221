#pragma once
// The token stage of the main loop: reads what the remote receiver sent and
// runs the command of the matching token.
struct AppState;

void poll_link(AppState& st);
