// The settings loader reads "meru.toml", a file anyone can edit: whatever it
// holds, loading gives usable settings and never crashes or hangs.
// Reader: parse_settings.
// Needs: core/settings.h
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Settings s = parse_settings(text, "meru.toml");
  // Touch what the loader stored, so a dangling or half-built value is read.
  volatile size_t sink = s.open_command.size() + s.suspend_command.size() + s.voice.size() +
                         s.targets.view_count_video.size() + s.line_id.size();
  (void)sink;
  return 0;
}
