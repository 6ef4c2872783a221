// MERU's hands-free voice path over recordings, for bench/voice_accuracy.py:
// microphone samples -> voice detector -> utterance cutter -> the local
// recogniser -> heard_from (the one noise verdict) -> the wake and sleep
// phrases and the phrase table, in both match modes. Nothing runs: it prints,
// per file, one JSON line with each utterance it cut, what was recognised,
// the verdict, and the rows that would run; the script only counts.
//
// voice_pipeline --model FILE [--threads N] [--vad 0..3] [--preroll S]
//   [--hangover S] [--full-context] [--beam N] [--fallback]
//   [--prompt TEXT | --prompt-vocabulary] [--context-floor N]
//   [--tokens BASE,PER_SECOND] [--loops kept|dropped|one]
//   < list of 16 kHz mono WAV files
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "commands/phrase_runner.h"
#include "commands/tables.h"
#include "core/state.h"
#include "speech/heard.h"
#include "speech/recognize_local.h"
#include "speech/utterance_cutter.h"
#include "speech/voice_detector.h"

namespace {

// The samples of a 16 kHz mono 16-bit WAV file; empty when it is not one.
Pcm16 read_wav(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  char riff[12];
  if (!f.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4))
    return {};
  bool format_ok = false;
  for (;;) {
    char head[8];
    if (!f.read(head, 8)) return {};
    std::uint32_t size;
    std::memcpy(&size, head + 4, 4);
    if (std::memcmp(head, "fmt ", 4) == 0) {
      std::string fmt(size, '\0');
      if (!f.read(fmt.data(), size) || size < 16) return {};
      std::uint16_t channels, bits;
      std::uint32_t rate;
      std::memcpy(&channels, fmt.data() + 2, 2);
      std::memcpy(&rate, fmt.data() + 4, 4);
      std::memcpy(&bits, fmt.data() + 14, 2);
      format_ok = channels == 1 && rate == kPcmRate && bits == 16;
    } else if (std::memcmp(head, "data", 4) == 0) {
      if (!format_ok) return {};
      Pcm16 out(size / 2);
      f.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size() * 2));
      out.resize(static_cast<std::size_t>(f.gcount()) / 2);
      return out;
    } else {
      f.seekg(size + (size & 1), std::ios::cur);
    }
  }
}

const char* verdict_name(Heard::Kind k) {
  switch (k) {
    case Heard::Kind::Text:
      return "text";
    case Heard::Kind::Unintelligible:
      return "unintelligible";
    case Heard::Kind::ServiceFailed:
      return "failed";
    default:
      return "other";
  }
}

// The loaded phrases, each once, in table order: the initial prompt that
// names the vocabulary.
std::string vocabulary(const CommandTables& t, const Settings& s) {
  std::set<std::string> seen;
  std::string out;
  const auto add = [&](const std::string& p) {
    if (!seen.insert(p).second) return;
    if (!out.empty()) out += "、";
    out += p;
  };
  for (const std::string& p : s.wake_phrases) add(p);
  for (const std::string& p : s.sleep_phrases) add(p);
  for (const PhraseRow& row : t.phrases)
    for (const std::string& p : row.phrases) add(p);
  return out + "。";
}

nlohmann::json rows_json(const PhraseRowsFor& r, const CommandTables& t) {
  nlohmann::json j;
  j["rows"] = r.rows;
  if (r.near) j["near"] = t.phrases[r.near->row].phrases[r.near->phrase];
  return j;
}

long peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  std::string model;
  LocalRecognizer::Options options;
  CutterBounds bounds;
  int vad_level = kVadAggressiveness;
  bool prompt_vocabulary = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--model")
      model = next();
    else if (a == "--threads")
      options.threads = std::stoi(next());
    else if (a == "--vad")
      vad_level = std::stoi(next());
    else if (a == "--preroll")
      bounds.preroll_s = std::stod(next());
    else if (a == "--hangover")
      bounds.hangover_s = std::stod(next());
    else if (a == "--full-context")
      options.shorten_context = false;
    else if (a == "--beam")
      options.beam_size = std::stoi(next());
    else if (a == "--fallback")
      options.temperature_fallback = true;
    else if (a == "--prompt")
      options.prompt = next();
    else if (a == "--prompt-vocabulary")
      prompt_vocabulary = true;
    else if (a == "--context-floor")
      options.context_floor = std::stoi(next());
    else if (a == "--tokens") {
      const std::string v = next();
      options.tokens_base = std::stoi(v);
      options.tokens_per_second = std::stoi(v.substr(v.find(',') + 1));
    } else if (a == "--loops") {
      const std::string v = next();
      options.looped = v == "dropped" ? LoopedText::Dropped
                       : v == "one"   ? LoopedText::OneCopy
                                      : LoopedText::Kept;
    } else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (model.empty()) {
    std::fprintf(stderr, "--model FILE is needed\n");
    return 2;
  }

  AppState st;
  st.commands = std::make_shared<const CommandTables>(built_in_commands());
  const CommandTables& tables = *st.commands;
  if (prompt_vocabulary) options.prompt = vocabulary(tables, st.settings);
  const long rss_before_model = peak_rss_kb();
  LocalRecognizer rec(model, options);
  if (Status s = rec.ready(); !s) {
    std::fprintf(stderr, "the model cannot be used: %s\n", s.message.c_str());
    return 1;
  }
  st.prefer_text = [&rec](const std::string& heard, const std::vector<std::string>& texts) {
    return preferred_text(rec, heard, texts);
  };

  std::string path;
  while (std::getline(std::cin, path)) {
    if (path.empty()) continue;
    const Pcm16 audio = read_wav(path);
    nlohmann::json line;
    line["file"] = path;
    if (audio.empty()) {
      line["error"] = "not a 16 kHz mono 16-bit WAV file";
      std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
      continue;
    }
    VoiceDetectorPtr vad;
    if (Status s = voice_detector_open(vad_level, vad); !s) {
      std::fprintf(stderr, "%s\n", s.message.c_str());
      return 1;
    }
    UtteranceCutter cutter = cutter_start(bounds);
    nlohmann::json cuts = nlohmann::json::array();
    for (std::size_t at = 0; at + kVadFrame <= audio.size(); at += kVadFrame) {
      if (cutter_feed(cutter, audio.data() + at, frame_has_voice(*vad, audio.data() + at)) !=
          CutStep::Utterance)
        continue;
      const Pcm16 utterance = cutter_take(cutter);
      nlohmann::json u;
      u["end_s"] = static_cast<double>(at + kVadFrame) / kPcmRate;
      u["seconds"] = static_cast<double>(utterance.size()) / kPcmRate;
      const auto t0 = std::chrono::steady_clock::now();
      const Recognition answer = rec.recognize(utterance);
      u["ms"] =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      u["raw"] = answer.kind == Recognition::Failed ? "" : answer.text;
      u["no_speech"] = answer.no_speech;
      const Heard heard = heard_from(answer, "");
      u["verdict"] = verdict_name(heard.kind);
      u["text"] = heard.text;
      if (heard.kind == Heard::Kind::Text) {
        for (const PhraseMatch mode : {PhraseMatch::Exact, PhraseMatch::Near}) {
          st.settings.recognition_match = mode;
          nlohmann::json m = rows_json(phrase_rows_for(st, heard.text), tables);
          m["wake"] = phrase_in(st, st.settings.wake_phrases, heard.text);
          m["sleep"] = phrase_in(st, st.settings.sleep_phrases, heard.text);
          u[mode == PhraseMatch::Exact ? "exact" : "near"] = m;
        }
      }
      cuts.push_back(u);
    }
    line["utterances"] = cuts;
    std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
  }
  nlohmann::json end;
  end["peak_rss_kb"] = peak_rss_kb();
  end["rss_before_model_kb"] = rss_before_model;
  std::cout << end.dump() << std::endl;
  return 0;
}
