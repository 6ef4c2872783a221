#pragma once
// The chime: the sound of "py.wav", played on a mixer channel apart from the
// speech stream. It does not wait, so it may overlap speech.
struct AppState;

// Starts the chime and returns at once, through st.play_chime.
void chime(AppState& st);

// Puts the mixer's chime (st.chime_sound, from "py.wav") into st.play_chime.
void install_chime(AppState& st);
