#pragma once
// The program's life: start-up stages, the main loop, shutdown.
struct AppState;

// Runs everything in the working directory; returns the process status.
int run_meru(AppState& st);
