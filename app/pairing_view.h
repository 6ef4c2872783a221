#pragma once
// The pairing view: the whole window given to one pairing code, its QR code
// large enough for a phone's camera at arm's length, the code, its check code
// and the page's address in large text beside it, and at the bottom how the
// view goes away. Only how it looks; app/status_area decides when it shows.
#include <SDL.h>

#include <string>
#include <vector>

#include "app/text_faces.h"

// What the view shows: a code to pair with, or (`paired` set) the phone that
// just paired with it.
struct PairingViewContent {
  std::string qr;      // the pairing address the QR code carries
  std::string page;    // the page's address, https://ADDRESS:PORT
  std::string code;    // the pairing code
  std::string check;   // its check code
  std::string paired;  // the phone's name once it paired; empty before
  bool operator==(const PairingViewContent&) const = default;
};

inline constexpr int kPairingViewBigFontSize = 44;  // points: the code and check code
inline constexpr int kPairingQrQuietModules = 3;    // white around the code, at least
inline constexpr SDL_Color kPairingViewColor{24, 28, 48, 255};

// The view's texts, top to bottom, as drawn before any cut.
std::vector<std::string> pairing_view_lines(const PairingViewContent& c);
// The white square that holds the QR code (its quiet zone within).
SDL_Rect pairing_view_qr_rect();
// Pixels per module of a code `modules` wide in that square.
int pairing_view_module_px(int modules);

// Paints the whole window surface `screen` with the view: `text` at the
// status area's size, `big` at kPairingViewBigFontSize.
void paint_pairing_view(SDL_Surface* screen, const PairingViewContent& c, const TextFaces& text,
                        const TextFaces& big);
