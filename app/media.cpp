#include "app/media.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstring>

#include "app/font.h"
#include "app/picture_check.h"
#include "base/log.h"
#include "base/small_file.h"
#include "core/state.h"

namespace {

// A background picture file larger than this is not decoded at all.
constexpr std::size_t kMaxPictureFileBytes = 64 << 20;
// The chime is a second of sound; a minute of CD-quality stereo is 10 MB.
constexpr std::size_t kMaxChimeFileBytes = 16 << 20;

Status sdl_error(const char* what) { return Status::Error(std::string(what) + SDL_GetError()); }

std::string no_display_text() {
  const char* display = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  std::string why = (display && *display) || (wayland && *wayland)
                        ? std::string("the display ") + (display && *display ? display : wayland) +
                              " cannot be reached"
                        : "DISPLAY is not set";
  return "no display (" + why + "): MERU needs a desktop session for its window";
}

}  // namespace

Status media_init(AppState&) {
  // Stop requests have handlers of their own (app/stop_requests.h).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return sdl_error("SDL_Init: ");
  // Without sound MERU still runs: the sound output then says why.
  SDL_InitSubSystem(SDL_INIT_AUDIO);
  // Without a desktop SDL falls back to drawing into memory: a window
  // nobody sees, keys nobody can press.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (driver.empty() || driver == "offscreen" || driver == "dummy" || driver == "evdev")
    return Status::Error(no_display_text());
  if (TTF_Init() != 0) return sdl_error("TTF_Init: ");
  return Status::Ok();
}

Status load_chime(AppState& st) {
  // Read as a small regular file first: a FIFO in its place would block
  // start-up, a device never end; a missing file is reported by its name.
  const SmallFile file = read_small_file("py.wav", kMaxChimeFileBytes);
  if (file.missing) return Status::Error("py.wav: no such file");
  if (!file.status) return file.status;
  return sound_output_start(st, file.bytes);
}

Status open_window(AppState& st) {
  // The window is drawn with plain surface blits; SDL's GPU-backed window
  // surface would load a whole GL driver (a software one on most desktops
  // without one) for nothing: slower start-up, ~100 MB more memory. A
  // Wayland window has no surface of its own, though: SDL makes it through
  // a renderer there, and without one the window has no surface at all.
  const char* video = SDL_GetCurrentVideoDriver();
  if (!video || std::strcmp(video, "wayland") != 0)
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  st.window = SDL_CreateWindow("MERU 聲控電腦", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               kWindowWidth, kWindowHeight, SDL_WINDOW_SHOWN);
  if (!st.window) return sdl_error("SDL_CreateWindow: ");
  if (!SDL_GetWindowSurface(st.window)) return sdl_error("SDL_GetWindowSurface: ");
  return Status::Ok();
}

Status load_background(AppState& st) {
  // Read whole (a picture file is small), checked, then decoded from memory.
  const SmallFile file = read_small_file("bg1.JPG", kMaxPictureFileBytes);
  if (file.missing) return Status::Error("bg1.JPG: no such file");
  if (!file.status) return file.status;
  if (Status s = check_picture("bg1.JPG", file.bytes); !s) return s;
  SDL_Surface* picture =
      IMG_Load_RW(SDL_RWFromConstMem(file.bytes.data(), static_cast<int>(file.bytes.size())), 1);
  if (!picture) return sdl_error("bg1.JPG: ");
  SDL_Surface* window = SDL_GetWindowSurface(st.window);
  SDL_Surface* scaled =
      SDL_CreateRGBSurfaceWithFormat(0, kWindowWidth, kWindowHeight, 32, window->format->format);
  SDL_Surface* converted = scaled ? SDL_ConvertSurface(picture, scaled->format, 0) : nullptr;
  SDL_FreeSurface(picture);
  if (!converted) {
    SDL_FreeSurface(scaled);
    return sdl_error("bg1.JPG: ");
  }
  // Plain resampling: every target pixel takes its nearest source pixel,
  // and the picture is stretched to the window whatever its aspect.
  SDL_SetSurfaceBlendMode(converted, SDL_BLENDMODE_NONE);
  int rc = SDL_SoftStretch(converted, nullptr, scaled, nullptr);
  SDL_FreeSurface(converted);
  if (rc != 0) {
    SDL_FreeSurface(scaled);
    return sdl_error("bg1.JPG: ");
  }
  st.background = scaled;
  return Status::Ok();
}

Status open_font(AppState& st) {
  for (const std::string& file : font_candidates("Monospace")) {
    st.menu_font = TTF_OpenFont(file.c_str(), 30);
    if (st.menu_font) return Status::Ok();
  }
  return Status::Error("no usable font on this system (fontconfig found none that opens)");
}

void draw_background(AppState& st) {
  SDL_BlitSurface(st.background, nullptr, SDL_GetWindowSurface(st.window), nullptr);
}

namespace {
void draw_text(AppState& st, const char* text, int x, int y) {
  const SDL_Color red{255, 0, 0, 255};
  // Blended: anti-aliased glyphs with alpha, so the picture shows between them.
  SDL_Surface* line = TTF_RenderUTF8_Blended(st.menu_font, text, red);
  if (!line) return;
  SDL_Rect at{x, y, 0, 0};
  SDL_BlitSurface(line, nullptr, SDL_GetWindowSurface(st.window), &at);
  SDL_FreeSurface(line);
}
}  // namespace

void draw_menu_lines(AppState& st) {
  draw_text(st, kBanner, 5, 5);
  draw_text(st, "F1-help 1-testword 2-PPT 3-music", 5, 35);
}

void menu(AppState& st) {
  draw_menu_lines(st);
  log_line("F1關於設計~鍵盤修改~~遙控修改~~~聲控修改~");
}

void present(AppState& st) { SDL_UpdateWindowSurface(st.window); }

void media_shutdown(AppState& st) {
  if (st.menu_font) TTF_CloseFont(st.menu_font);
  st.menu_font = nullptr;
  sound_output_close(st);
  if (st.window) {
    SDL_DestroyWindow(st.window);
  }
  st.window = nullptr;
  SDL_FreeSurface(st.background);
  st.background = nullptr;
  TTF_Quit();
  SDL_Quit();
}
