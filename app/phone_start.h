#pragma once
// Start-up and shutdown of the phone remote ([phone] in meru.toml): the
// server on the chosen or the private-network addresses, its pairing code
// made and renewed, the pages told what the system does.
struct AppState;

// With [phone] enabled = true: starts the server into st.phone, logs the
// first pairing address, and passes every activity report on to the pages.
// A failure (no address, a port in use) is one line; MERU runs on without.
void phone_start(AppState& st);

// The loop's timer: while no phone is paired, a code that ran out is
// renewed (and its address logged). The milliseconds until the standing
// code runs out, or -1 when nothing waits for a time.
int phone_tick(AppState& st);

// The tray's 配對手機: a new pairing code when none stands (its address
// logged), and the window shows it, a standing one too. Nothing while the
// phone page is off.
void phone_pairing_request(AppState& st);

// Shutdown: stops the server and joins its threads.
void phone_stop(AppState& st);
