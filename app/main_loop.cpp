#include "app/main_loop.h"

#include <array>
#include <vector>

#include "app/media.h"
#include "core/state.h"
#include "core/stop_pending.h"

namespace {

// The wake event's code for a hotkey's press (a plain wake-up is 0).
constexpr Sint32 kHotkeyPressed = 1;

bool is_close_request(const SDL_Event& e) {
  return e.type == SDL_QUIT ||
         (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
}

// Every event waiting in the queue, in arrival order.
std::vector<SDL_Event> take_events() {
  std::vector<SDL_Event> events;
  SDL_PumpEvents();
  SDL_Event buf[64];
  int n;
  while ((n = SDL_PeepEvents(buf, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0)
    events.insert(events.end(), buf, buf + n);
  return events;
}

// After a key's or a hotkey's commands: the frame is shown, and presses
// made while the commands ran are dropped; a close request or Escape among
// them still ends the loop.
void after_command(AppState& st) {
  present(st);
  for (const SDL_Event& e : take_events())
    if (is_stop_event(e)) st.done = true;
  st.clock.wait();
}

void handle_key_down(AppState& st, const LoopCommands& commands) {
  // The keyboard as it stood when events were last fetched: commands look at
  // the keys that are held, not at the key that caused this event.
  int count = 0;
  const Uint8* live = SDL_GetKeyboardState(&count);
  std::array<Uint8, SDL_NUM_SCANCODES> keys{};
  std::copy(live, live + std::min<int>(count, SDL_NUM_SCANCODES), keys.begin());

  commands.run_keys(st, keys.data());
  if (keys[SDL_SCANCODE_ESCAPE]) st.done = true;
  after_command(st);
}

}  // namespace

void main_loop_init(AppState& st) {
  st.wake_event = SDL_RegisterEvents(1);
  st.wake_loop = [&st] { main_loop_wake(st); };
}

void main_loop_wake(const AppState& st) {
  if (st.wake_event == 0 || st.wake_event == static_cast<std::uint32_t>(-1)) return;
  SDL_Event e{};
  e.type = st.wake_event;
  SDL_PushEvent(&e);
}

void main_loop_press_hotkey(const AppState& st, std::uint64_t generation, std::size_t chord) {
  if (st.wake_event == 0 || st.wake_event == static_cast<std::uint32_t>(-1)) return;
  SDL_Event e{};
  e.type = st.wake_event;
  e.user.code = kHotkeyPressed;
  e.user.data1 = reinterpret_cast<void*>(static_cast<std::uintptr_t>(generation));
  e.user.data2 = reinterpret_cast<void*>(chord);
  SDL_PushEvent(&e);
}

void main_loop(AppState& st, const LoopCommands& commands) {
  while (!st.done) {
    if (commands.between_commands) commands.between_commands(st);
    if (commands.run_tokens) commands.run_tokens(st);
    if (commands.run_hands_free) commands.run_hands_free(st);
    if (commands.run_tray) commands.run_tray(st);
    const int sleep_ms = commands.timer ? commands.timer(st) : -1;
    std::vector<SDL_Event> events = take_events();
    for (const SDL_Event& e : events) {
      if (is_close_request(e))
        st.done = true;
      else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED)
        // Uncovered by another window: the X server kept nothing of what lay
        // below it, and the frame in memory is what it must show.
        present(st);
      else if (e.type == SDL_AUDIODEVICEREMOVED && !e.adevice.iscapture) {
        if (commands.output_lost) commands.output_lost(st);
      } else if (e.type == SDL_MOUSEBUTTONDOWN) {
        if (commands.window_clicked) commands.window_clicked(st);
      } else if (e.type == SDL_KEYDOWN && !e.key.repeat) {
        if (commands.between_commands) commands.between_commands(st);
        handle_key_down(st, commands);
        // Escape ends the run even when it was let go before the keyboard
        // was read (pressed while a button's command ran).
        if (e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) st.done = true;
      } else if (e.type == st.wake_event && e.user.code == kHotkeyPressed && commands.run_hotkey) {
        if (commands.between_commands) commands.between_commands(st);
        commands.run_hotkey(st, reinterpret_cast<std::uintptr_t>(e.user.data1),
                            reinterpret_cast<std::uintptr_t>(e.user.data2));
        after_command(st);
      }
    }
    // Nothing happened: sleep until a window event arrives, the receiver
    // sends or the timer's time has come, instead of polling the queue and
    // the port back to back.
    if (events.empty() && !st.done) {
      if (sleep_ms < 0)
        SDL_WaitEvent(nullptr);
      else
        SDL_WaitEventTimeout(nullptr, sleep_ms);
    }
  }
}
