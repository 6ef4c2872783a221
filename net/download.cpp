/*
 * Fetches one https URL with libcurl and passes the body on through the caller's write. The loop
 * in https_download drives the transfer; from within it libcurl hands header lines to take_header
 * and body pieces to take_piece, which record what they learn in one shared Transfer. A callback
 * can only tell libcurl to give up, so the reason is kept there as a flag. After the loop, those
 * flags and libcurl's result code are turned into the returned Status, the more specific causes
 * first.
 */
#include "net/download.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "base/stop_request.h"
#include "net/curl_setup.h"

namespace {

// Between two looks at a stop request where no descriptor announces one.
constexpr int kPollMs = 100;

// Lives on the stack of https_download; the callbacks reach it through the user pointer, so it has
// to stay in place until the transfer has ended.
struct Transfer {
  const DownloadRequest* req;
  DownloadResult* result;
  CURL* curl;
  std::uint64_t whole = 0;  // the file's length as the answer gives it; 0 unknown
  bool over = false;        // the body went past max_bytes
  bool refused = false;     // the caller's write said no
  std::string scheme = {};  // of the last redirect's target ("https", "http", "file")
};

// The scheme of a Location header line's address, lower case; "" for any
// other line.
std::string location_scheme(std::string_view line) {
  constexpr std::string_view kName = "location:";
  if (line.size() <= kName.size() || !curl_strnequal(line.data(), kName.data(), kName.size()))
    return {};
  line.remove_prefix(kName.size());
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  const std::size_t colon = line.find(':');
  std::string scheme;
  // A target without a colon, such as "/file", is relative and names no scheme. More than 16
  // characters before the colon are not taken for one either.
  if (colon == std::string_view::npos || colon > 16) return scheme;
  for (char ch : line.substr(0, colon))
    scheme += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  return scheme;
}

size_t take_piece(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // The count starts at the offset, so the bound holds for the whole file: with offset 900 and
  // max_bytes 1000, a first piece of 101 bytes is refused before any of it is written. Returning 0
  // for a piece that is not empty makes libcurl end the transfer.
  if (t->result->have + n > t->req->max_bytes) {
    t->over = true;
    return 0;
  }
  if (!t->req->write(std::string_view(data, n))) {
    t->refused = true;
    return 0;
  }
  // Counted only once write has accepted the piece, so that have is the right offset for a later
  // request.
  t->result->have += n;
  if (t->req->progress) t->req->progress(t->result->have, t->whole);
  return n;
}

size_t take_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // Runs for the headers of each answer, redirects included, so the length carried over is that of
  // the latest one.
  t->whole = file_length_after(line, t->req->offset, t->whole);
  if (std::string scheme = location_scheme(line); !scheme.empty()) t->scheme = std::move(scheme);
  return size * count;
}

// Anything but 0 makes libcurl end with CURLE_ABORTED_BY_CALLBACK.
int abort_on_stop(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return stop_requested() ? 1 : 0;
}

long millis(double seconds, double fallback) {
  // Written as a negation so that NaN gets the fallback too.
  if (!(seconds > 0) || !std::isfinite(seconds)) seconds = fallback;
  // At least 1: 0.0001 s would round to 0, which CURLOPT_TIMEOUT_MS takes as no limit.
  return std::max(1L, std::lround(std::min(seconds, 1e7) * 1000));
}

}  // namespace

// Content-Range replaces whatever is known, since it states the full length. Content-Length counts
// only when nothing is known and all was asked for: in an answer to a request from offset 100 it
// would be the length of the rest.
std::uint64_t file_length_after(std::string_view line, std::uint64_t offset, std::uint64_t known) {
  auto value_of = [&line](std::string_view name) -> std::string_view {
    if (line.size() <= name.size() || !curl_strnequal(line.data(), name.data(), name.size()))
      return {};
    std::string_view v = line.substr(name.size());
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    return v;
  };
  // Digits up to the first other character; 0 for none or too many.
  auto number = [](std::string_view v) {
    std::uint64_t n = 0;
    for (char ch : v) {
      if (ch < '0' || ch > '9') break;
      // Below this bound n * 10 + 9 still fits in 64 bits.
      if (n > (UINT64_MAX - 9) / 10) return std::uint64_t(0);
      n = n * 10 + std::uint64_t(ch - '0');
    }
    return n;
  };
  if (line.starts_with("HTTP/")) return 0;  // a new answer (after a redirect)
  if (std::string_view v = value_of("content-range:"); !v.empty()) {
    const std::size_t slash = v.find('/');
    return slash == std::string_view::npos ? known : number(v.substr(slash + 1));
  }
  if (std::string_view v = value_of("content-length:"); !v.empty() && known == 0 && offset == 0)
    return number(v);
  return known;
}

Status https_download(const DownloadRequest& req, DownloadResult& result) {
  result = DownloadResult{};
  // Set before the checks, so that an early failure also reports the bytes already here.
  result.have = req.offset;
  const std::string& url = req.url;
  if (url_host(url).empty()) return Status::Error(url + ": not a valid URL");
  if (!curl_strnequal(url.c_str(), "https://", 8))
    return Status::Error(url + ": only https is allowed for downloads");
  // Also keeps max_bytes - offset, handed to libcurl below, from wrapping around.
  if (req.offset > req.max_bytes)
    return Status::Error(url + ": larger than " + std::to_string(req.max_bytes) + " bytes");

  curl_global_init_once();
  std::unique_ptr<CURL, CurlFree> easy(curl_easy_init());
  std::unique_ptr<CURLM, CurlMultiFree> multi(curl_multi_init());
  if (!easy || !multi) return Status::Error(url + ": cannot start the download");
  CURL* c = easy.get();
  Transfer t{&req, &result, c};

  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  // Keeps libcurl from using signals for its time-outs, which does not go well with threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  // Redirects need their own limit, as the check above sees only the first address.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Turns a status of 400 or more into an error, so that an error page never reaches write as if
  // it were the file.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, take_piece);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, take_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  // Without this libcurl would not call abort_on_stop.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, abort_on_stop);
  // An announced length over the bound is refused before any byte comes.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(req.max_bytes - req.offset));
  const long stall_ms = millis(req.stall_s, 20);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, stall_ms);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kDownloadMinSpeed);
  // Whole seconds, rounded up: 2500 ms gives 3. A result of 0 would switch the stall check off,
  // hence the minimum of 1.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, (stall_ms + 999) / 1000));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, millis(req.max_s, 3600));
  if (req.offset > 0)
    curl_easy_setopt(c, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(req.offset));
  std::string pem;
  curl_blob blob{};
  if (Status s = trust_extra_ca(c, req.ca_file, pem, blob); !s) return s;

  // The multi interface, so that the wait for data also watches the stop
  // request's descriptor: a stop ends the transfer at once, not at
  // libcurl's next progress call (a second away on a stalled link).
  curl_multi_add_handle(multi.get(), c);
  CURLcode rc = CURLE_OK;
  const int stop_fd = stop_request_fd();
  for (int running = 1; running;) {
    if (stop_requested()) {
      // Leaving the loop here yields no result from libcurl, so the code is set by hand for the
      // checks below.
      rc = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (CURLMcode m = curl_multi_perform(multi.get(), &running); m != CURLM_OK) {
      curl_multi_remove_handle(multi.get(), c);
      return Status::Error(url + ": " + curl_multi_strerror(m));
    }
    if (!running) {
      // The transfer's own result comes only as a message; curl_multi_perform reports just the
      // state of the multi handle.
      int left = 0;
      for (CURLMsg* msg; (msg = curl_multi_info_read(multi.get(), &left));)
        if (msg->msg == CURLMSG_DONE) rc = msg->data.result;
      break;
    }
    curl_waitfd extra{};
    extra.fd = stop_fd;
    extra.events = CURL_WAIT_POLLIN;
    // Returns early on traffic or on the stop descriptor. Without a descriptor, the time limit
    // alone brings the loop back to its stop check.
    curl_multi_poll(multi.get(), stop_fd >= 0 ? &extra : nullptr, stop_fd >= 0 ? 1 : 0, kPollMs,
                    nullptr);
  }
  curl_multi_remove_handle(multi.get(), c);
  // Read on failure too, since the HTTP error message below prints it.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);

  if (rc == CURLE_OK) return Status::Ok();
  // A stop wins over any other failure, whatever code libcurl gave, but a transfer that completed
  // has already returned Ok above.
  if (stop_requested() || (rc == CURLE_ABORTED_BY_CALLBACK && !t.over && !t.refused))
    return Status::Stopped(url + ": stopped");
  if (t.over || rc == CURLE_FILESIZE_EXCEEDED)
    return Status::Error(url + ": larger than " + std::to_string(req.max_bytes) + " bytes");
  if (t.refused) return Status::Error(url + ": the download could not be kept");
  if (rc == CURLE_HTTP_RETURNED_ERROR)
    return Status::Error(url + ": HTTP status " + std::to_string(result.status));
  if (rc == CURLE_UNSUPPORTED_PROTOCOL) {
    // A redirect to anything but https: named as what it is.
    if (t.scheme == "http")
      return Status::Error(url + ": redirected to a plain http address, which is refused");
    const std::string what = t.scheme.empty() ? "an address" : "a " + t.scheme + ":// address";
    return Status::Error(url + ": redirected to " + what + ", which is refused (only https is)");
  }
  // Set only for a broken connection; a time-out leaves it false.
  result.cut = rc == CURLE_PARTIAL_FILE || rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR ||
               rc == CURLE_GOT_NOTHING || rc == CURLE_HTTP2_STREAM;
  result.no_ranges = rc == CURLE_RANGE_ERROR;
  // libcurl's own text for this transfer says more than the general one for the code, but it may
  // be empty.
  std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
  return Status::Error(url + ": " + detail);
}
