#pragma once
// The status area: below the two menu rows, a panel that shows what the
// system is doing, fed by the activity reports (core/activity.h). It draws
// a row only when its text (or the level bar) changes and presents just the
// changed rows at once, also while a command blocks the main loop; while
// nothing happens it draws nothing. Text wider than a row is cut with "…".
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"

struct AppState;

// The rows, top to bottom.
enum class StatusRow { Listen, Level, Heard, Speaking, Receiver, Command, Error };
inline constexpr int kStatusRowCount = 7;

// Layout in window pixels: the panel starts below the menu rows (the second
// one is drawn at y = 35 in a 30-point font) and spans the window's width
// but for a margin. Each text row is 30 pixels high; the level bar's row 18.
inline constexpr SDL_Rect kStatusPanel{5, 80, 590, 206};
inline constexpr int kStatusFontSize = 20;  // points; legible at 600 x 400
inline constexpr SDL_Color kStatusPanelColor{24, 28, 48, 255};
inline constexpr SDL_Color kStatusTextColor{235, 235, 235, 255};
inline constexpr SDL_Color kStatusErrorColor{255, 200, 60, 255};  // never red: red is the menu's
inline constexpr SDL_Color kStatusBarColor{80, 220, 120, 255};
inline constexpr SDL_Color kStatusTrackColor{60, 64, 90, 255};

// The phone remote's strip below the panel: the page's address, the pairing
// code with its check code, the phone that paired last, and at its right the
// pairing address as a QR code for a phone's camera. It shows from the phone
// page's first report on (never while the page is off: the window is then as
// before), the QR code only while a code stands.
inline constexpr SDL_Rect kPhoneStrip{5, 290, 590, 106};
inline constexpr int kPhoneTextRows = 3;
inline constexpr SDL_Color kQrLightColor{255, 255, 255, 255};
inline constexpr SDL_Color kQrDarkColor{0, 0, 0, 255};

struct QrCode;
// `code` centred in the white `square`, `module` pixels a module (the strip's
// code and the pairing view's large one alike).
void paint_qr_code(SDL_Surface* screen, const SDL_Rect& square, const QrCode& code, int module);

// The rectangle a row may draw in; its text starts at its top-left corner.
SDL_Rect status_row_rect(StatusRow row);
SDL_Color status_row_color(StatusRow row);

// Starts following the activity reports: fills st.status_area and
// st.on_activity. Called before the link set-up, so what it finds is shown
// once the window opens.
void status_area_install(AppState& st);
// Once the window exists: opens the area's fonts and draws the whole area
// (without presenting it). Without a usable font the area stays empty and
// the reason is returned; the rest of the window works as before.
Status status_area_open(AppState& st);
// Frees the fonts and text surfaces (before the font library shuts down).
void status_area_close(AppState& st);

// For the main loop's timer: takes away what shows only for a moment (a
// text heard asleep) once its time is over. Returns the milliseconds until
// then, or -1 when nothing waits.
int status_area_tick(AppState& st);

// The strip's text row `row` (0 to kPhoneTextRows - 1): where it draws, and
// what it shows now before any cut (empty while the strip is not shown).
SDL_Rect status_phone_row_rect(int row);
std::string status_phone_text(const AppState& st, int row);
// The white square that holds the QR code, its side the strip's height.
SDL_Rect status_phone_qr_rect();
// The address the QR code shows now; empty while it shows none.
std::string status_phone_qr(const AppState& st);

// The pairing view (app/pairing_view.h) over the whole window, for a phone's
// camera at arm's length: asked for when a code was made for a user who
// pairs now (the tray's 配對手機, a start with no phone paired). It stays
// while that code stands and goes on its own when the code is used (after
// showing the phone's name a moment), renewed or runs out, or at a click in
// the window (status_area_click); no key changes meaning while it is up.
// The frame below it comes back as it would be now.
void status_area_show_pairing(AppState& st);
// A mouse button pressed in the window: takes the pairing view away.
void status_area_click(AppState& st);
// The view's texts as drawn now, top to bottom; empty while it is not up.
std::vector<std::string> status_pairing_view_lines(const AppState& st);

// What a row shows now, before any cut (empty for the level row).
std::string status_row_text(const AppState& st, StatusRow row);
// The text a row has drawn, as cut to fit.
std::string status_row_drawn(const AppState& st, StatusRow row);
// How many times the area has drawn and presented something since it opened.
std::uint64_t status_area_redraws(const AppState& st);
// The level bar's width in pixels; 0 while the microphone is closed.
int status_level_width(const AppState& st);
