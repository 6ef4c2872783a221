#include "base/traditional.h"

#include <opencc/opencc.h>

#include "base/platform.h"
#include "base/utf8.h"

namespace {

// The converter is loaded once (its dictionaries take milliseconds to open)
// and never changes afterwards; OpenCC's convert call only reads it.
struct Converter {
  opencc_t handle = reinterpret_cast<opencc_t>(-1);
  std::string error;
  Converter() {
    // Where the program ships OpenCC's dictionaries itself (Windows) they
    // are beside it; elsewhere OpenCC finds its installed ones.
    const std::string data = bundled_data_folder();
    handle = opencc_open(data.empty() ? "s2tw.json" : (data + "/opencc/s2tw.json").c_str());
    if (handle == reinterpret_cast<opencc_t>(-1)) {
      const char* why = opencc_error();
      error = std::string("OpenCC s2tw: ") + (why ? why : "cannot be loaded");
    }
  }
  ~Converter() {
    if (handle != reinterpret_cast<opencc_t>(-1)) opencc_close(handle);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
};

const Converter& converter() {
  static const Converter c;
  return c;
}

}  // namespace

Status to_traditional(std::string_view text, std::string& out) {
  out.assign(text);
  const Converter& c = converter();
  if (!c.error.empty()) return Status::Error(c.error);
  // OpenCC reads past the end of a character cut short ("\xe5\xb9" at the
  // end of a text), so it only ever sees valid UTF-8.
  const std::string valid = is_valid_utf8(text) ? std::string(text) : utf8_repaired(text);
  char* converted = opencc_convert_utf8(c.handle, valid.data(), valid.size());
  if (!converted) return Status::Error("OpenCC s2tw: the text could not be converted");
  out = converted;
  opencc_convert_utf8_free(converted);
  return Status::Ok();
}
