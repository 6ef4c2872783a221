#include "speech/model_download.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "base/new_file.h"
#include "base/os_error.h"
#include "base/platform.h"
#include "base/sha1.h"
#include "base/small_file.h"
#include "base/stop_request.h"
#include "net/download.h"

namespace fs = std::filesystem;

namespace {

// As published in whisper.cpp's models/README.md, with each file's length.
constexpr ModelSize kSizes[] = {
    {"tiny", "bd577a113a864445d4c299885e0cb97d4ba92b5f", 77691713},
    {"base", "465707469ff3a37a2b9b8d8f89f2f99de7299dac", 147951465},
    {"small", "55356645c2b361a969dfd0ef2c5a50d530afd8d5", 487601967},
};

// Tries of one download: the first and up to this many more, each asking
// for the rest after a connection that broke mid-body.
constexpr int kMoreTries = 3;
// A transfer that takes longer than this is given up: a slow line still
// gets hours for the largest model.
constexpr double kMinHours = 1;
constexpr double kSlowestBytesPerS = 32 * 1024;

const char* what_it_is(fs::file_type t) {
  switch (t) {
    case fs::file_type::directory:
      return "a folder";
    case fs::file_type::symlink:
      return "a symbolic link";
    case fs::file_type::fifo:
      return "a FIFO";
    case fs::file_type::socket:
      return "a socket";
    case fs::file_type::block:
    case fs::file_type::character:
      return "a device";
    default:
      return "not a regular file";
  }
}

// Ok when `dest` is absent or a regular file (a link is not followed).
Status check_destination(const fs::path& dest, const std::string& shown) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(dest, ec);
  if (st.type() == fs::file_type::not_found || st.type() == fs::file_type::regular)
    return Status::Ok();
  if (ec) return Status::Error(shown + ": " + ec.message());
  return Status::Error(shown + " is " + what_it_is(st.type()) + ", not a model file");
}

// The SHA-1 of the file at `path`, "" when it cannot be read (or a stop
// request came).
std::string file_sha1(const fs::path& path) {
  std::FILE* f = open_file(path.string(), "rb");
  if (!f) return "";
  Sha1 sha;
  static char block[1 << 16];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) {
    if (stop_requested()) break;
    sha.add(block, n);
  }
  const bool whole = !std::ferror(f) && !stop_requested();
  std::fclose(f);
  return whole ? sha.hex() : "";
}

// The temporary file beside the destination: created new (never through a
// name that someone else put there), removed again unless it is installed.
class PartFile {
 public:
  explicit PartFile(const fs::path& dest) {
    std::random_device rd;
    for (int i = 0; i < 16 && !file_; ++i) {
      std::string name = ".";
      name += dest.filename().string();
      name += ".part-";
      name += std::to_string(rd() % 1000000);
      path_ = dest.parent_path() / name;
      file_ = create_new_file(path_.string());
      if (!file_) error_ = os_error("", errno).message;
      hold_file(file_);  // another run's clean-up leaves it alone
    }
  }
  ~PartFile() {
    close();
    if (!kept_) {
      std::error_code ec;
      fs::remove(path_, ec);
    }
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  bool is_open() const { return file_ != nullptr; }
  const std::string& error() const { return error_; }
  const fs::path& path() const { return path_; }

  bool write(std::string_view piece) {
    if (std::fwrite(piece.data(), 1, piece.size(), file_) == piece.size()) {
      sha_.add(piece.data(), piece.size());
      return true;
    }
    error_ = os_error("", errno).message;
    return false;
  }
  // Starts again from an empty file (the server would not send the rest).
  bool restart() {
    sha_ = Sha1();
    std::fflush(file_);
    if (std::fseek(file_, 0, SEEK_SET) != 0) return false;
    std::error_code ec;
    fs::resize_file(path_, 0, ec);
    return !ec;
  }
  // Flushes and closes; false when the last bytes could not be written.
  bool finish() {
    if (!file_) return false;
    const bool ok = std::fflush(file_) == 0;
    if (!ok) error_ = os_error("", errno).message;
    return close() && ok;
  }
  std::string sha1() { return sha_.hex(); }
  void keep() { kept_ = true; }

 private:
  bool close() {
    if (!file_) return true;
    const bool ok = std::fclose(file_) == 0;
    if (!ok) error_ = os_error("", errno).message;
    file_ = nullptr;
    return ok;
  }
  fs::path path_;
  std::FILE* file_ = nullptr;
  std::string error_;
  Sha1 sha_;
  bool kept_ = false;
};

// Temporary files of this model that an earlier run left behind (killed
// before it could remove them) go; one that a run still downloading holds
// stays.
void remove_left_parts(const fs::path& dest) {
  std::string prefix = ".";  // appended piece by piece, as PartFile names it
  prefix += dest.filename().string();
  prefix += ".part-";
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dest.parent_path(), ec))
    if (e.path().filename().string().rfind(prefix, 0) == 0) remove_if_unused(e.path().string());
}

// Whether MERU_MODEL_URL names the file itself rather than its folder: the
// last part of its path is a file name ending in ".bin".
bool names_a_file(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const std::size_t scheme = path.find("://");
  const std::size_t start = path.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (start == std::string::npos) return false;
  path.erase(0, start);
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".bin") == 0;
}

Status nothing_installed(const std::string& why,
                         Status::Kind kind = Status::Kind::outside_failure) {
  return Status::Error(kind, why + "; nothing was installed");
}

}  // namespace

const ModelSize* find_model_size(const std::string& name) {
  for (const ModelSize& s : kSizes)
    if (name == s.name) return &s;
  return nullptr;
}

const ModelSize* model_size_of_file(const std::string& model_file) {
  const std::string name = file_path(model_file).filename().string();
  for (const ModelSize& s : kSizes)
    if (name == model_file_name(s)) return &s;
  return nullptr;
}

std::string model_file_name(const ModelSize& size) {
  return std::string("ggml-") + size.name + ".bin";
}

std::uint64_t model_download_limit(const ModelSize& size) { return size.bytes + size.bytes / 16; }

ModelFetch plan_model_fetch(const ModelSize& size, const std::string& folder,
                            const std::string& site, const std::string& sha1) {
  ModelFetch f;
  f.size = &size;
  if (names_a_file(site)) {
    f.url = site;
  } else {
    std::string base = site.empty() ? kModelSite : site;
    while (!base.empty() && base.back() == '/') base.pop_back();
    f.url = base + "/" + model_file_name(size);
  }
  // A checksum is hex digits whatever their case; the published ones and
  // ours are lower case.
  f.sha1 = sha1.empty() ? size.sha1 : sha1;
  for (char& c : f.sha1)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  f.folder = folder;
  return f;
}

Status fetch_model(const ModelFetch& fetch,
                   const std::function<void(std::uint64_t, std::uint64_t)>& progress,
                   FetchResult& result) {
  result = FetchResult{};
  if (!fetch.size || fetch.folder.empty())
    return nothing_installed("no per-user data folder (HOME is not set)");
  const fs::path folder = file_path(fetch.folder);
  const fs::path dest = folder / file_path(model_file_name(*fetch.size));
  result.path = dest.string();

  std::error_code ec;
  // A folder another user may change could hold their file under the
  // model's name, which the recogniser would then load: nothing goes there.
  for (const fs::path& f : {folder.parent_path(), folder})
    if (fs::is_directory(f, ec))
      if (const std::string why = folder_foreign_reason(f.string()); !why.empty())
        return nothing_installed(fetch.folder + ": " + why);
  if (!fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    // Like the rest of the user's MERU folder: readable only by its owner.
    if (!ec) fs::permissions(folder, fs::perms::owner_all, ec);
    if (ec)
      return nothing_installed("cannot make the folder " + fetch.folder + ": " + ec.message());
  }
  if (Status s = check_destination(dest, result.path); !s)
    return nothing_installed(s.message, s.kind);
  if (fs::is_regular_file(dest, ec) && file_sha1(dest) == fetch.sha1) {
    result.already = true;
    return Status::Ok();
  }
  if (stop_requested()) return nothing_installed("stopped", Status::Kind::stopped);

  remove_left_parts(dest);
  PartFile part(dest);
  if (!part.is_open())
    return nothing_installed("cannot write in " + fetch.folder + ": " + part.error());

  DownloadRequest req;
  req.url = fetch.url;
  req.ca_file = fetch.ca_file;
  req.max_bytes = model_download_limit(*fetch.size);
  req.stall_s = fetch.stall_s;
  req.max_s = std::max(kMinHours * 3600, static_cast<double>(req.max_bytes) / kSlowestBytesPerS);
  req.write = [&part](std::string_view piece) { return part.write(piece); };
  req.progress = progress;
  DownloadResult got;
  Status s;
  for (int more = kMoreTries; more >= 0; --more) {
    s = https_download(req, got);
    if (s) break;
    if (got.no_ranges && req.offset > 0) {
      // The server sends only whole files: take it whole once more.
      if (!part.restart()) break;
      req.offset = 0;
      continue;
    }
    // A connection that broke after some bytes came: ask for the rest.
    if (!got.cut || got.have <= req.offset) break;
    req.offset = got.have;
  }
  if (!s) {
    // The net layer's messages start with the URL, which this one names.
    std::string reason = s.message;
    if (reason.rfind(fetch.url + ": ", 0) == 0) reason.erase(0, fetch.url.size() + 2);
    if (!part.error().empty()) reason += " (" + part.error() + ")";
    return nothing_installed("the download of " + fetch.url + " failed: " + reason, s.kind);
  }
  if (!part.finish())
    return nothing_installed("cannot write " + part.path().string() + ": " + part.error());
  if (const std::string sum = part.sha1(); sum != fetch.sha1)
    return nothing_installed(fetch.url + " has SHA-1 " + sum + ", expected " + fetch.sha1);
  // Once more just before the rename: it replaces a regular file or nothing.
  if (Status d = check_destination(dest, result.path); !d)
    return nothing_installed(d.message, d.kind);
  if (stop_requested()) return nothing_installed("stopped", Status::Kind::stopped);
  fs::permissions(part.path(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read,
                  ec);
  fs::rename(part.path(), dest, ec);
  if (ec) return nothing_installed("cannot install " + result.path + ": " + ec.message());
  part.keep();
  return Status::Ok();
}
