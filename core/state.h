#pragma once
// AppState: the one run-time record of the system, created at start-up and
// passed by reference to every building block. Nothing else is global.
// Values that never change are constants beside the code that uses them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/activity.h"
#include "core/frame_clock.h"
#include "core/settings.h"
#include "core/speech_seams.h"
#include "desktop/desktop.h"

// The window's media objects, made and freed by app/media.cpp: only the files
// that use one include SDL's headers for it, so the layers that merely pass
// AppState along compile without SDL, its mixer and its fonts.
struct Mix_Chunk;
struct SDL_Surface;
struct SDL_Window;
typedef struct _TTF_Font TTF_Font;  // as SDL_ttf.h declares it

class PhoneRemote;
class Receiver;
struct CommandTables;
struct CommandsWatch;
struct PlaybackReference;
struct Hotkeys;
struct SoundOutput;
struct StatusArea;
struct TrayIcon;
struct VoiceInput;

struct AppState {
  // --- remote-control link ---
  std::shared_ptr<Receiver> receiver;  // its port, watcher and retry; none before start-up
  std::shared_ptr<PhoneRemote> phone;  // the phone page's server; none when off or not started

  // --- reports ---
  double free_space_gib = 0;  // free space of drive C: from the last disk report, in 2^30 bytes

  // --- window and media ---
  Mix_Chunk* chime_sound = nullptr;         // the chime, from "py.wav"; none without a device
  std::shared_ptr<SoundOutput> sound;       // the mixer's device, or why none and its retry
  SDL_Window* window = nullptr;             // the window
  SDL_Surface* background = nullptr;        // "bg1.JPG" scaled to the window's size
  FrameClock clock;                         // frame clock of the main loop
  TTF_Font* menu_font = nullptr;            // menu font, "Monospace" at 30
  std::shared_ptr<StatusArea> status_area;  // what the area below the menu shows; none in tests
  std::shared_ptr<TrayIcon> tray;           // the tray icon and notifications; none in tests
  bool done = false;                        // true ends the main loop

  // --- commands ---
  std::shared_ptr<const CommandTables> commands;  // the key, phrase and button rows in force
  std::shared_ptr<CommandsWatch> commands_watch;  // notices changes of "commands.toml"; may be none
  std::shared_ptr<Hotkeys> hotkeys;               // the [hotkeys] chords taken; may be none

  // --- configuration and seams (filled at start-up, or by tests) ---
  Settings settings;  // built-in values, overridden by "meru.toml"
  Desktop desk;       // the platform operations
  SpeakFn speak;      // synthesis + blocking playback of one text into one file
  std::shared_ptr<PlaybackReference> playback;  // what the mixer plays; none before it opens
  std::function<void()> play_chime;      // starts the chime and returns at once; none: silent
  Microphone mic;                        // the default recording device: voice_input is made of it
  RecognizeFn recognize;                 // the recognition service: voice_input is made of it
  bool recognize_speculatively = false;  // recognize costs nothing (local): may start early
  PreferFn prefer_text;     // local recogniser: which text the last recording is; may be none
  std::string voice_label;  // what recognises, for the window ("本機 base", "Google")
  // "" while a recognition service can work, else the one thing the user
  // must do first ("執行 meru --get-model base"); none: no service at all
  std::function<std::string()> voice_missing;
  std::shared_ptr<VoiceInput> voice_input;  // the one owner of the microphone; none before start-up
  std::function<void()> draw_menu;  // draws the window's menu lines again; none without a window
  ActivityFn on_activity;           // shows what the system is doing; none without a window
  std::uint32_t wake_event = 0;     // SDL event type pushed to wake the idle main loop
  std::function<void()> wake_loop;  // pushes it, from any thread; none before the loop exists
};
