#pragma once
// The chime: the sound of "py.wav", played on a mixer channel apart from the
// speech stream. It does not wait, so it may overlap speech.
struct AppState;

// Starts the chime and returns at once; nothing when no chime is loaded.
void chime(AppState& st);
