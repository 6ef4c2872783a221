#include "app/audio_list.h"

#include <cstdio>

#include "base/chinese_text.h"
#include "speech/microphone.h"

namespace {

// A TOML basic string, so the line can go into meru.toml as it is.
std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string section(const std::string& heading, const std::vector<std::string>& names) {
  std::string out = heading + "\n";
  if (names.empty()) out += "  " + audio_devices_none_text() + "\n";
  for (const std::string& n : names) out += "  " + quoted(n) + "\n";
  return out;
}

}  // namespace

std::string audio_list_text(const std::vector<std::string>& capture,
                            const std::vector<std::string>& playback) {
  return section(audio_devices_heading_text(true), capture) +
         section(audio_devices_heading_text(false), playback);
}

int list_audio() {
  const std::string text = audio_list_text(audio_device_names(true), audio_device_names(false));
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return 0;
}
