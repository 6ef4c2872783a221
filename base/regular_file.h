#pragma once
// Opening a file to read without trusting what stands under its name: the
// name is opened first, without waiting (a FIFO would block the open itself)
// and without taking a terminal, and only then is what was opened examined,
// so that whatever is renamed into place meanwhile is the thing examined and
// read. The small files of the working directory and the speech model are
// both opened so; each caller tells what it found in its own words.
#include <cstdint>
#include <cstdio>
#include <string>

// What stands under a name that could be opened.
enum class FileKind { regular, folder, fifo, device, socket, other };

struct OpenedFile {
  std::FILE* file = nullptr;        // open for reading at its start; null unless a regular file
  std::uint64_t size = 0;           // bytes, as the open file has them
  FileKind kind = FileKind::other;  // what was opened (when error is 0)
  // The system's error number when the name could not be opened or what was
  // opened could not be examined: ENOENT where nothing stands, ELOOP for a
  // link that was not to be followed; 0 otherwise.
  int error = 0;
};

// Opens the regular file at `path` for reading (binary). Anything else is
// closed again and only named in `kind`; `follow_link` false refuses a
// symbolic link in the file's place. The caller closes `file`.
OpenedFile open_regular_file(const std::string& path, bool follow_link = true);
