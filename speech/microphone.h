#pragma once
// The recording device through SDL2 audio capture.
#include <functional>
#include <string>
#include <vector>

#include "core/speech_seams.h"

// What the microphone has to tell about its device, once per change: the
// caller turns each into its one line. `device` is the name chosen.
struct MicNews {
  enum Kind {
    Missing,  // the chosen name is not among the recording devices: the default one records
    Lost,     // the device went away while open (unplugged): silence until it is back
    Back,     // the device came back and records again
  } kind;
  std::string device;  // the chosen name ("" for the default device)
};
using MicNewsFn = std::function<void(const MicNews& news)>;

// The recording devices as SDL names them (audio.microphone takes these),
// and the playback devices (audio.speaker's). Starts SDL's audio for the
// question when nothing else has.
std::vector<std::string> audio_device_names(bool capture);

// The part of SDL a microphone uses, so tests can stand in for devices that
// come and go: the names listed, opening one ("" the default) with SDL's
// callback, whether an open one still runs, closing it.
struct CaptureDevices {
  std::function<std::vector<std::string>()> names;
  std::function<unsigned(const std::string& name, void (*callback)(void*, unsigned char*, int),
                         void* userdata, std::string& error)>
      open;  // 0 with `error` when it does not open
  std::function<bool(unsigned device)> running;
  std::function<void(unsigned device)> close;
};
// SDL's own.
CaptureDevices sdl_capture_devices();

// A Microphone over the recording device named `device` (empty: the
// default one), 16 kHz mono signed 16-bit, opened while something listens
// and closed when nothing does. SDL records on its own thread and hands each
// period to us; `read` waits for that hand-over and takes whole chunks the
// moment they are there, so listening costs next to no CPU and adds no
// delay. A device that stops delivering audio for several seconds fails the
// read instead of hanging. A chosen name that is not listed records with
// the default device. A device that goes away while open (unplugged) reads
// as silence, at the pace of real audio, and is opened again as soon as it
// is listed again, so hands-free listening goes on when it is back. `news`
// (may be empty) hears of each change, on the reading thread.
Microphone sdl_microphone(const std::string& device = "", MicNewsFn news = nullptr,
                          CaptureDevices devices = sdl_capture_devices());
