#include "speech/capture.h"

#include "base/console_text.h"
#include "base/log.h"
#include "base/stop_request.h"
#include "core/activity.h"
#include "core/state.h"
#include "desktop/desktop.h"
#include "speech/listener.h"
#include "speech/recognition_service.h"
#include "speech/recognize.h"
#include "speech/speech.h"

namespace {

// The start tone of the timed capture.
constexpr int kStartToneHz = 1000;
constexpr int kStartToneMs = 500;

struct Heard {
  enum Kind { Phrase, Silence, Broken, Stopped } kind = Silence;
  Pcm16 audio;        // the phrase (Phrase)
  std::string error;  // what went wrong (Broken)
};

void report_mic_failure(AppState& st, const std::string& e) {
  log_line("⚠️ 麦克风或录音出现未知错误: " + shown(e));
  report_activity(st, {Activity::Kind::MicrophoneError, shown(e)});
}

void report_level(const AppState& st, const Pcm16& chunk) {
  Activity a{Activity::Kind::InputLevel};
  a.level = chunk_energy(chunk) / 32768.0;
  report_activity(st, a);
}

// Seconds until the timed capture gives up: the wait for speech to begin,
// then, once it has, the bound on the phrase.
void report_seconds_left(const AppState& st, const Listener& l) {
  const double left = l.in_phrase ? l.bounds.phrase_s - chunk_seconds(kListenChunk) *
                                                            static_cast<double>(l.phrase_chunks)
                                  : l.bounds.wait_s - l.waited_s;
  Activity a{Activity::Kind::SpeakNow};
  a.seconds_left = left;
  report_activity(st, a);
}

Status open_mic(AppState& st) {
  if (!st.mic.open || !st.mic.read) return Status::Error("microphone: unsupported on this system");
  return st.mic.open();
}

void close_mic(AppState& st) {
  if (st.mic.close) st.mic.close();
}

// Feeds microphone chunks to the listener until a phrase has ended or the
// wait bound is reached.
Heard listen(AppState& st, Listener& l) {
  Pcm16 chunk;
  while (!listener_expired(l)) {
    // The program is about to end: nobody waits for the phrase any more.
    if (stop_requested()) return {Heard::Stopped, {}, {}};
    if (Status s = st.mic.read(chunk, kListenChunk); !s) return {Heard::Broken, {}, s.message};
    report_level(st, chunk);
    if (listener_feed(l, chunk) == ListenStep::Heard) return {Heard::Phrase, listener_take(l), {}};
    if (l.bounds.wait_s > 0) report_seconds_left(st, l);
  }
  return {Heard::Silence, {}, {}};
}

Status calibrate(AppState& st, Listener& l) {
  Pcm16 chunk;
  for (std::size_t i = 0; i < calibration_chunks(); ++i) {
    if (Status s = st.mic.read(chunk, kListenChunk); !s) return s;
    report_level(st, chunk);
    listener_calibrate(l, chunk);
  }
  return Status::Ok();
}

// What the service answered, made harmless before anything else sees it:
// the text of an utterance is one line with no control characters (it is
// pasted into the focused window, perhaps a terminal), without the API key,
// and of a bounded length; an error text is shown with its control
// characters made visible.
Recognition recognize(AppState& st, const Pcm16& audio) {
  report_activity(st, {Activity::Kind::Recognising});
  Recognition r = st.recognize ? st.recognize(audio)
                               : Recognition{Recognition::Failed, "no recognition service"};
  const std::string& key = st.settings.recognition_api_key;
  switch (r.kind) {
    case Recognition::Text:
      r.text = cut_text(one_line_text(scrub_secret(r.text, key)), kOutsideTextLimit);
      report_activity(st, {Activity::Kind::Heard, r.text});
      break;
    case Recognition::Unintelligible:
      report_activity(st, {Activity::Kind::Unintelligible});
      break;
    case Recognition::Failed:
      r.text = shown(scrub_secret(r.text, key));
      report_activity(st, {Activity::Kind::ServiceError, r.text});
      break;
  }
  return r;
}

}  // namespace

std::optional<std::string> timed_capture(AppState& st, int seconds) {
  if (Status s = open_mic(st); !s) {
    report_mic_failure(st, s.message);
    return kNoSpeech;
  }
  log_line("正在調整環境噪音...");
  report_activity(st, {Activity::Kind::Calibrating});
  Listener l = listener_start({static_cast<double>(seconds), static_cast<double>(seconds),
                               st.settings.recognition_pause_s});
  if (Status s = calibrate(st, l); !s) {
    close_mic(st);
    report_mic_failure(st, s.message);
    return kNoSpeech;
  }
  play_tone(st, kStartToneHz, kStartToneMs);
  // The microphone heard the tone too; listening starts after it.
  if (st.mic.discard) st.mic.discard();
  log_line("請開始說話，將錄製 " + std::to_string(seconds) + " 秒...");
  report_seconds_left(st, l);
  Heard heard = listen(st, l);
  close_mic(st);
  if (heard.kind == Heard::Stopped) return kNoSpeech;
  if (heard.kind == Heard::Silence) {
    log_line("❌ 未检测到语音输入");
    report_activity(st, {Activity::Kind::NoSpeech});
    return kNoSpeech;
  }
  if (heard.kind == Heard::Broken) {
    report_mic_failure(st, heard.error);
    return kNoSpeech;
  }

  Recognition r = recognize(st, heard.audio);
  switch (r.kind) {
    case Recognition::Text:
      log_line("辨識結果：" + r.text);
      say(st, cut_text(r.text, kSpokenLimit));
      copy_to_clipboard(st, r.text);
      pause(st, 0.5);
      paste_from_clipboard(st);
      return r.text;
    case Recognition::Unintelligible:
      log_line("無法辨識語音");
      return std::nullopt;
    case Recognition::Failed:
      log_line(recognition_error_prefix(st.settings) + r.text);
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> free_listen(AppState& st) {
  if (Status s = open_mic(st); !s) {
    report_mic_failure(st, s.message);
    return std::nullopt;
  }
  log_line("Say ...");
  report_activity(st, {Activity::Kind::ListenFree});
  Listener l = listener_start({0, 0, st.settings.recognition_pause_s});
  Heard heard = listen(st, l);
  close_mic(st);
  if (heard.kind == Heard::Stopped) return std::nullopt;
  if (heard.kind != Heard::Phrase) {
    report_mic_failure(st, heard.error);
    return std::nullopt;
  }

  Recognition r = recognize(st, heard.audio);
  switch (r.kind) {
    case Recognition::Text:
      if (r.text.empty()) return std::nullopt;
      log_line(r.text);
      say_echo(st, cut_text(r.text, kSpokenLimit));
      return r.text;
    case Recognition::Unintelligible:
      log_line("x");
      return std::nullopt;
    case Recognition::Failed:
      log_line("No response : " + r.text);
      return std::nullopt;
  }
  return std::nullopt;
}
