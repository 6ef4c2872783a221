// voicecap: one voice capture as the assistant makes it, without its window.
//   voicecap          the timed capture of 10 s (Space key, remote "G08")
//   voicecap free     the free listen (B key), which copies and pastes the text
//   voicecap act      the timed capture, then the phrase table on its text
// Reads "meru.toml" of the working directory like the assistant, listens to
// the default microphone (SDL_AUDIODRIVER=disk with SDL_DISKAUDIOFILEIN
// plays a file into it) and prints the result as the last line:
// "result: TEXT" or "result: nothing".
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstring>

#include "app/media.h"
#include "base/log.h"
#include "commands/live_commands.h"
#include "commands/voice.h"
#include "core/state.h"
#include "speech/recognition_service.h"
#include "speech/voice_input.h"

int main(int argc, char** argv) {
  log_init();
  const std::string mode = argc > 1 ? argv[1] : "timed";
  if (mode != "timed" && mode != "free" && mode != "act") {
    log_line("usage: voicecap [timed|free|act]");
    return 2;
  }
  AppState st;
  st.settings = load_settings("meru.toml");
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    log_line(std::string("SDL_Init: ") + SDL_GetError());
    return 1;
  }
  // The tone and the echo play through the mixer, as in the assistant.
  if (Mix_OpenAudioDevice(kMixRate, AUDIO_S16SYS, kMixChannels, 1024, nullptr, 0) != 0)
    log_line(std::string("Mix_OpenAudio: ") + Mix_GetError());
  // Without a display the echo is still heard; only the paste fails.
  if (Status desk = desktop_init(desktop_settings(st.settings), st.desk); !desk)
    log_line(desk.message);
  voice_init(st);
  voice_input_start(st);
  // Only "act" has phrase rows to run on the text.
  if (mode == "act") load_commands(st);

  std::optional<std::string> text =
      mode == "free" ? free_listen_command(st) : timed_capture_command(st, 10);
  log_line("result: " + (text ? *text : std::string("nothing")));
  st.voice_input.reset();  // the microphone closes before SDL does

  desktop_shutdown(st.desk);
  Mix_CloseAudio();
  SDL_Quit();
  return 0;
}
