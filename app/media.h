#pragma once
// The media layer: window, background, menu font, frame and the audio mixer.
#include "base/status.h"

struct AppState;

// The mixer's output format. Speech is synthesised at this rate, so the
// mixer never resamples it.
constexpr int kMixRate = 22050;  // Hz
constexpr int kMixChannels = 1;  // mono

// The window: fixed size, and the banner that heads the console and the menu.
constexpr int kWindowWidth = 600;                                   // pixels
constexpr int kWindowHeight = 400;                                  // pixels
inline constexpr const char* kBanner = "MERUS PPT ~~RUNDLE-BASE ";  // ends with one blank

// Stage 4: the window system and audio.
Status media_init(AppState& st);
// Stage 5: the audio mixer and the chime "py.wav".
Status load_chime(AppState& st);
// Stage 6: the 600 x 400 window, fixed size, windowed.
Status open_window(AppState& st);
// Stage 8: "bg1.JPG" scaled to exactly the window size, nearest neighbour.
Status load_background(AppState& st);
// Stage 9: the system font "Monospace" at size 30.
Status open_font(AppState& st);
// Stage 10: the background at (0, 0).
void draw_background(AppState& st);
// The two red menu lines and the design hint; never repaints, never presents.
void menu(AppState& st);
// Makes what was drawn visible.
void present(AppState& st);
// Plays the chime on a mixer channel and returns at once.
void chime(AppState& st);
// Shutdown: closes the window, font, mixer and media layer.
void media_shutdown(AppState& st);
