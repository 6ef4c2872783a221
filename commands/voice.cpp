#include "commands/voice.h"

#include "base/chinese_text.h"
#include "base/console_text.h"
#include "base/log.h"
#include "commands/desktop_steps.h"
#include "commands/listening.h"
#include "commands/phrase_runner.h"
#include "core/activity.h"
#include "core/state.h"
#include "speech/capture.h"
#include "speech/recognition_service.h"
#include "speech/speech.h"

namespace {

using K = Heard::Kind;

// The reports of the phases both captures share; `listening` says what the
// console shows when the phrase is awaited.
ListenProgress reported_progress(AppState& st, std::function<void()> listening) {
  ListenProgress p;
  p.calibrating = [&st] {
    log_line("正在調整環境噪音...");
    report_activity(st, {Activity::Kind::Calibrating});
  };
  p.listening = std::move(listening);
  p.level = [&st](double level) {
    Activity a{Activity::Kind::InputLevel};
    a.level = level;
    report_activity(st, a);
  };
  p.seconds_left = [&st](double seconds) {
    Activity a{Activity::Kind::SpeakNow};
    a.seconds_left = seconds;
    report_activity(st, a);
  };
  p.recognising = [&st] { report_activity(st, {Activity::Kind::Recognising}); };
  return p;
}

// What the status area shows of what was heard.
void show_heard(const AppState& st, const Heard& heard) {
  switch (heard.kind) {
    case K::Text:
      return report_activity(st, {Activity::Kind::Heard, heard.text});
    case K::NoSpeech:
      return report_activity(st, {Activity::Kind::NoSpeech});
    case K::Unintelligible:
      return report_activity(st, {Activity::Kind::Unintelligible});
    case K::ServiceFailed:
      return report_activity(st, {Activity::Kind::ServiceError, heard.text});
    case K::MicFailed:
      return report_activity(st, {Activity::Kind::MicrophoneError, heard.text});
    case K::Stopped:
      return;
  }
}

// The timed capture's lines and dictation; the text for the phrase table.
std::optional<std::string> timed_heard(AppState& st, const Heard& heard) {
  if (heard.kind == K::NoSpeech) log_line("❌ 未检测到语音输入");
  if (heard.kind == K::MicFailed) log_mic_failure(heard.text);
  show_heard(st, heard);
  switch (heard.kind) {
    case K::Text:
      log_line("辨識結果：" + heard.text);
      say_outside(st, heard.text);
      copy_to_clipboard(st, heard.text);
      pause(st, 0.5);
      paste_from_clipboard(st);
      return heard.text;
    case K::Unintelligible:
      log_line("無法辨識語音");
      return std::nullopt;
    case K::ServiceFailed:
      log_line(recognition_error_prefix(st.settings) + heard.text);
      return std::nullopt;
    case K::NoSpeech:
    case K::MicFailed:
    case K::Stopped:
      return kNoSpeech;
  }
  return kNoSpeech;
}

// The free listen's lines and echo; the text for the phrase table.
std::optional<std::string> free_heard(AppState& st, const Heard& heard) {
  if (heard.kind == K::MicFailed) log_mic_failure(heard.text);
  show_heard(st, heard);
  switch (heard.kind) {
    case K::Text:
      log_line(heard.text);
      say_echo(st, heard.text);
      return heard.text;
    case K::Unintelligible:
      // An empty text is returned as nothing, without a line.
      if (!heard.blank) log_line("x");
      return std::nullopt;
    case K::ServiceFailed:
      log_line("No response : " + heard.text);
      return std::nullopt;
    case K::NoSpeech:
    case K::MicFailed:
    case K::Stopped:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> on_heard(AppState& st, const Heard& heard, HeardHow how) {
  switch (how) {
    case HeardHow::TimedCapture: {
      // The text is already pasted into the focused window when the phrase
      // table acts on it.
      const std::optional<std::string> text = timed_heard(st, heard);
      run_phrase_commands(st, text);
      return text;
    }
    case HeardHow::FreeListen: {
      const std::optional<std::string> text = free_heard(st, heard);
      run_phrase_commands(st, text);
      // Nothing heard leaves the clipboard as it was: copying "nothing"
      // would wipe what the user had there, and pasting it would type
      // something old.
      if (text) {
        copy_to_clipboard(st, *text);
        paste_from_clipboard(st);
      }
      return text;
    }
    case HeardHow::HandsFree:
      listening_heard(st, heard);
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> timed_capture_command(AppState& st, int seconds) {
  ListenProgress progress = reported_progress(
      st, [seconds] { log_line("請開始說話，將錄製 " + std::to_string(seconds) + " 秒..."); });
  const Heard heard = timed_capture(st, seconds, progress, [&st](const std::string& line) {
    log_line(line);
    report_command_error(st, line);
  });
  return on_heard(st, heard, HeardHow::TimedCapture);
}

std::optional<std::string> free_listen_command(AppState& st) {
  const Heard heard = free_listen(st, reported_progress(st, [&st] {
                                    log_line("Say ...");
                                    report_activity(st, {Activity::Kind::ListenFree});
                                  }));
  return on_heard(st, heard, HeardHow::FreeListen);
}

void log_mic_failure(const std::string& why) {
  log_line("⚠️ 麦克风或录音出现未知错误: " + why);
}

void log_mic_news(const MicNews& news) {
  const std::string name = news.device.empty() ? "預設麥克風" : news.device;
  switch (news.kind) {
    case MicNews::Missing:
      log_line("⚠️ " +
               chinese_problem("audio.microphone \"" + news.device +
                               "\" is not among the recording devices (meru --list-audio "
                               "lists them); the default one records"));
      return;
    case MicNews::Lost:
      log_line("✗ 麥克風斷線：" + name + "（接回後自動恢復）");
      return;
    case MicNews::Back:
      log_line("✓ 麥克風已接回：" + name);
      return;
  }
}

bool voice_set_up(AppState& st) {
  // With no voice_missing callback nothing counts as missing, and listening may go ahead.
  const std::string todo = st.voice_missing ? st.voice_missing() : std::string();
  if (todo.empty()) {
    // A model installed since the last capture: the window says so too.
    if (!st.voice_label.empty()) report_activity(st, {Activity::Kind::VoiceReady, st.voice_label});
    return true;
  }
  // The console, the command error and the speech get the whole sentence, while the status area
  // gets only the part that says what to do.
  const std::string line = "語音未設定：請" + todo;
  log_line(line);
  report_activity(st, {Activity::Kind::VoiceUnset, todo});
  report_command_error(st, line);
  say(st, line);
  return false;
}

namespace {
// How often a missing model is looked for; a look is a stat or two.
constexpr std::chrono::milliseconds kVoiceSetupLook{2000};
}  // namespace

int VoiceSetupWatch::tick(AppState& st) {
  if (done_ || !st.voice_missing) return -1;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_)
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next_ - now).count());
  next_ = now + kVoiceSetupLook;
  const std::string todo = st.voice_missing();  // takes an installed model
  if (todo.empty() && st.voice_label != shown_) {
    shown_ = st.voice_label;
    report_activity(st, {Activity::Kind::VoiceReady, shown_});
  }
  const bool local = st.settings.recognition_service == RecognitionService::Local;
  if (!todo.empty() || (until_model_ && !local)) return static_cast<int>(kVoiceSetupLook.count());
  done_ = true;
  return -1;
}
