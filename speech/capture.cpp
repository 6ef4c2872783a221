#include "speech/capture.h"

#include "core/state.h"
#include "core/stop_pending.h"
#include "desktop/desktop.h"

namespace {

// The start tone of the timed capture.
constexpr int kStartToneHz = 1000;
constexpr int kStartToneMs = 500;

// A closed window or Escape ends the capture in any phase, the free
// listen's endless wait included, as it ends a command's pause.
Heard capture(AppState& st, const CaptureRequest& request, const ListenProgress& progress) {
  if (!st.voice_input) return {Heard::Kind::MicFailed, kNoMicrophone};
  ListenProgress p = progress;
  if (!p.stop_asked) p.stop_asked = [&st] { return stop_pending(st); };
  return voice_input_capture(*st.voice_input, request, p);
}

}  // namespace

Heard timed_capture(AppState& st, int seconds, const ListenProgress& progress,
                    const std::function<void(const std::string& line)>& failed_step) {
  CaptureRequest request;
  request.bounds = {static_cast<double>(seconds), static_cast<double>(seconds),
                    st.settings.recognition_pause_s};
  request.calibrate = true;
  ListenProgress p = progress;
  p.calibrated = [&] {
    if (progress.calibrated) progress.calibrated();
    // Without the tone the user still sees 請說話; the capture goes on.
    if (Status tone = play_tone(st.desk, kStartToneHz, kStartToneMs); !tone && failed_step)
      failed_step(tone.message);
  };
  return capture(st, request, p);
}

Heard free_listen(AppState& st, const ListenProgress& progress) {
  CaptureRequest request;
  request.bounds = {0, 0, st.settings.recognition_pause_s};
  return capture(st, request, progress);
}
