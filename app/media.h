#pragma once
// The media layer: window, background, menu font, frame and the audio mixer.
#include "base/status.h"
#include "speech/sound_output.h"

struct AppState;

// The window: fixed size, and the banner that heads the console and the menu.
constexpr int kWindowWidth = 600;                                   // pixels
constexpr int kWindowHeight = 400;                                  // pixels
inline constexpr const char* kBanner = "MERUS PPT ~~RUNDLE-BASE ";  // ends with one blank

// the window system and audio.
Status media_init(AppState& st);
// The chime "py.wav" (missing: start-up's failure) and the sound output
// it plays on (missing: tried again later, start-up goes on).
Status load_chime(AppState& st);
// the 600 x 400 window, fixed size, windowed.
Status open_window(AppState& st);
// "bg1.JPG" scaled to exactly the window size, nearest neighbour.
Status load_background(AppState& st);
// the system font "Monospace" at size 30.
Status open_font(AppState& st);
// the background at (0, 0).
void draw_background(AppState& st);
// The two red menu lines; never repaints, never presents.
void draw_menu_lines(AppState& st);
// The menu lines and the design hint on the console.
void menu(AppState& st);
// Makes what was drawn visible.
void present(AppState& st);
// Shutdown: closes the window, font, mixer and media layer.
void media_shutdown(AppState& st);
