#pragma once
// Starting programs without a shell: each argument reaches the program
// exactly as given, whatever blanks, quotes or shell syntax it holds.
#include <string>
#include <vector>

#include "base/status.h"

// Starts argv[0] (looked up in PATH) with the arguments and returns at once.
// The child gets its own process group, so a Ctrl+C on this console does not
// reach it, and standard input from /dev/null. It is reaped when it ends, so
// it never lingers as a zombie. Fails when the program cannot be started.
// A program that ends with a failure status or by a signal is reported
// later, from the reaping thread, as one console line that starts with
// `what` (for example: open "TEST.DOCX").
Status spawn_detached(const std::vector<std::string>& argv, const std::string& what = {});
