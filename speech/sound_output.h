#pragma once
// The sound output: the mixer on the playback device that audio.speaker
// names (else the default), with the chime loaded on it. MERU runs without
// one: a device that does not open, or that goes away while MERU runs, is
// tried again every few seconds from the main loop's timer, quietly, and
// taken when it comes. Meanwhile speech is written and logged instead of
// heard, and nothing waits for a sound that cannot play.
//
// Every call but sound_output_playing comes from the main loop's thread,
// between commands, so the mixer never closes under a sentence being
// played; the hands-free listener's question whether MERU's own sound plays
// is guarded against the mixer's opening and closing.
#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"

struct AppState;

// The mixer's output format. Speech is synthesised at this rate, so the
// mixer never resamples it.
constexpr int kMixRate = 22050;  // Hz
constexpr int kMixChannels = 1;  // mono

// How long a missing device waits before it is tried again, in milliseconds.
constexpr int kSoundRetryMs = 3000;

struct SoundOutput;

// Makes st.sound, closed, before any other thread may ask about it (the
// hands-free listener is made of it). sound_output_start makes it too.
void sound_output_create(AppState& st);

// Whether MERU's own sound plays (own_sound_playing), from any thread, while
// the mixer cannot open or close.
bool sound_output_playing(SoundOutput& out);

// Opens the device and loads the chime from `chime_wav` (the bytes of
// "py.wav") onto it, keeping both in st.sound_output. Without a device one
// console line and the 說話 row say why, and start-up goes on. Fails only
// for a chime the open mixer cannot read.
[[nodiscard]] Status sound_output_start(AppState& st, std::string chime_wav);

// Whether the mixer is open, so that a sound handed to it is heard.
bool sound_output_open();

// The main loop's timer: a missing device is tried again once its time has
// come. Returns the milliseconds until the next try, or -1 while the device
// is open.
int sound_output_tick(AppState& st);

// The playback device went away (SDL's removal event): the mixer closes,
// one line and the row say so, and the device is tried again from now on.
void sound_output_lost(AppState& st);

// Closes the mixer and frees the chime.
void sound_output_close(AppState& st);

// Whether SDL lists a playback device called `name` now.
bool playback_device_listed(const std::string& name);
