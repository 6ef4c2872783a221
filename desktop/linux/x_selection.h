#pragma once
// The owner of the CLIPBOARD selection. Other programs ask for the text
// whenever they like (the application that got Ctrl+V asks after the
// command has ended, a paste in another window may come while MERU listens,
// recognises or waits for a web service), so one thread with an X
// connection of its own owns the selection and answers every request at
// once, whatever the main thread is doing. The main thread only hands it
// the text.
#include <memory>
#include <optional>
#include <string>

#include "base/status.h"
#include "base/stoppable_thread.h"

class XSelection {
 public:
  // Connects to $DISPLAY and starts the thread; nothing, with the reason in
  // `why`, when either fails.
  static std::unique_ptr<XSelection> start(Status& why);
  // Stops the thread and waits for it (it answers no more requests), then
  // closes its connection.
  ~XSelection();
  XSelection(const XSelection&) = delete;
  XSelection& operator=(const XSelection&) = delete;

  // Takes the clipboard with `text` (UTF-8), served as UTF8_STRING, STRING,
  // TEXT, with TARGETS and TIMESTAMP, until another program takes it.
  // Returns once the X server has answered, within two seconds; fails when
  // the server gave the clipboard to another program meanwhile, or the
  // thread has ended (a stop request ends it).
  Status set(const std::string& text);
  // The text while this program owns the clipboard.
  std::optional<std::string> owned_text() const;
  // The window that owns the selection for this program.
  unsigned long window() const;

  struct State;

 private:
  explicit XSelection(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;  // the connection, and what the thread and set() share
  StoppableThread thread_;    // last: stopped and joined before the state goes
};
