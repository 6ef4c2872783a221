#pragma once
// AppState: the one run-time record of the system, created at start-up and
// passed by reference to every building block. Nothing else is global.
#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <memory>
#include <optional>
#include <string>

#include "app/frame_clock.h"
#include "app/settings.h"
#include "desktop/desktop.h"
#include "remote/serial.h"
#include "speech/seams.h"

struct LinkWatch;

struct WindowSize {
  int w;  // pixels
  int h;  // pixels
};

struct AppState {
  // --- remote-control link ---
  std::string COM_PORT = "COM7";          // receiver's port name; "com.txt" may name another
  int BAUD_RATES = 9600;                  // port speed, baud; never changed
  int glink = 0;                          // 1 while the receiver's port is open, else 0
  std::optional<SerialPort> ser;          // the open port, or none
  std::shared_ptr<LinkWatch> link_watch;  // wakes the idle loop on input; none when down

  // --- reports ---
  double gbl = 0;  // free space of drive C: from the last disk report, in 2^30 bytes

  // --- timed capture ---
  int frequency = 1000;  // start tone, Hz
  int duration = 500;    // start tone, ms

  // --- window and media ---
  WindowSize windowSize{600, 400};                   // window size, pixels; never changed
  std::string tro_pro = "MERUS PPT ~~RUNDLE-BASE ";  // banner text (ends with one blank)
  Mix_Chunk* hit = nullptr;                          // the chime, from "py.wav"
  SDL_Window* screen = nullptr;                      // the window
  SDL_Surface* background = nullptr;                 // "bg1.JPG" scaled to windowSize
  FrameClock clock;                                  // frame clock of the main loop
  TTF_Font* pointFont = nullptr;                     // menu font, "Monospace" at 30
  bool done = false;                                 // true ends the main loop

  // --- configuration and seams (filled at start-up, or by tests) ---
  Settings settings;             // built-in values, overridden by "meru.toml"
  Desktop desk;                  // the platform operations
  SpeakFn speak;                 // synthesis + blocking playback of one text into one file
  Microphone mic;                // the default recording device
  RecognizeFn recognize;         // the online recognition service
  std::uint32_t wake_event = 0;  // SDL event type pushed to wake the idle main loop
};
