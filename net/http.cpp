#include "net/http.h"

#include <curl/curl.h>

#include <cmath>
#include <memory>

#include "base/stop_request.h"
#include "net/curl_setup.h"

namespace {

// A whole request that may not end is the one way a broken peer could
// freeze the assistant, so a setting that asks for "no limit" (zero,
// negative, not a number) gets the built-in time-out instead.
constexpr double kDefaultTimeoutS = 20;

bool valid_header_name(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c <= 0x20 || c >= 0x7f || c == ':') return false;
  }
  return true;
}

bool valid_header_value(const std::string& value) {
  for (unsigned char c : value) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

bool has_header(const HttpRequest& req, const char* name) {
  for (const auto& [n, v] : req.headers) {
    if (curl_strequal(n.c_str(), name)) return true;
  }
  return false;
}

struct Sink {
  std::string* body;
  std::size_t limit;
  bool over = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
  Sink* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  if (sink->body->size() + n > sink->limit) {
    sink->over = true;
    return 0;  // makes libcurl stop the transfer with CURLE_WRITE_ERROR
  }
  sink->body->append(data, n);
  return n;
}

// How often a request that waits for its peer looks at its stop: libcurl
// alone would look about once a second while nothing arrives.
constexpr int kStopLookMs = 100;

bool stopped(const std::stop_token& stop) { return stop_requested() || stop.stop_requested(); }

int abort_on_stop(void* token, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return stopped(*static_cast<const std::stop_token*>(token)) ? 1 : 0;
}

struct MultiFree {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// curl_easy_perform, but waiting at most kStopLookMs at a time, so that a
// stop ends a request whose peer is silent as soon as one that transfers.
CURLcode perform_until_stopped(CURL* c, const std::stop_token& stop) {
  std::unique_ptr<CURLM, MultiFree> multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  CURLcode rc = CURLE_OK;
  for (int running = 1;;) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == c) rc = msg->data.result;
      break;
    }
    if (stopped(stop)) {
      rc = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (curl_multi_poll(multi.get(), nullptr, 0, kStopLookMs, nullptr) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
  }
  curl_multi_remove_handle(multi.get(), c);
  return rc;
}

}  // namespace

Status http_request(const NetworkSettings& settings, const HttpRequest& req, HttpResponse& resp) {
  resp = HttpResponse{};
  const std::string host = url_host(req.url);
  const std::string where = host.empty() ? std::string("request") : host;
  if (host.empty()) return Status::Error("invalid URL");
  if (req.method != "GET" && req.method != "POST") {
    return Status::Error(where + ": unsupported method " + req.method);
  }

  curl_global_init_once();
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) return Status::Error(where + ": cannot start an HTTP request");
  CURL* c = curl.get();

  // Only the caller's headers go out. libcurl would add "Accept: */*" on
  // every request and, for a POST, a form Content-Type and "Expect:
  // 100-continue"; an empty value tells it to leave each one out.
  struct HeaderList {
    curl_slist* head = nullptr;
    ~HeaderList() { curl_slist_free_all(head); }
    bool add(const std::string& line) {
      curl_slist* next = curl_slist_append(head, line.c_str());
      if (next) head = next;
      return next != nullptr;
    }
  } list;
  auto add = [&list](const std::string& line) { return list.add(line); };
  for (const auto& [name, value] : req.headers) {
    // The value is never quoted back: it may be an API key.
    if (!valid_header_name(name)) return Status::Error(where + ": invalid header name");
    if (!valid_header_value(value)) {
      return Status::Error(where + ": header " + name + " holds a line break");
    }
    // "Name;" is libcurl's way to send a header with an empty value.
    if (!add(value.empty() ? name + ";" : name + ": " + value)) {
      return Status::Error(where + ": out of memory");
    }
  }
  for (const char* def : {"Accept", "Content-Type", "Expect"}) {
    if (!has_header(req, def) && !add(std::string(def) + ":")) {
      return Status::Error(where + ": out of memory");
    }
  }

  char errbuf[CURL_ERROR_SIZE] = {0};
  Sink sink{&resp.body, req.max_body};
  double timeout_s = settings.timeout_s;
  if (!(timeout_s > 0) || !std::isfinite(timeout_s)) timeout_s = kDefaultTimeoutS;
  const long timeout_ms = std::max(1L, std::lround(std::min(timeout_s, 1e6) * 1000));

  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.head);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // A stop ends the request at libcurl's next progress call, or at the
  // next look between waits.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, abort_on_stop);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::stop_token*>(&req.stop));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect may not turn an encrypted request into a plain one.
  const bool secure = curl_strnequal(req.url.c_str(), "https:", 6);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, req.max_redirects > 0 ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, std::max(0L, req.max_redirects));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req.max_body));

  std::string extra_ca;
  curl_blob ca_blob{};
  if (Status s = trust_extra_ca(c, settings.ca_file, extra_ca, ca_blob); !s) return s;

  if (req.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }

  const CURLcode rc = perform_until_stopped(c, req.stop);
  if (rc != CURLE_OK) {
    resp.body.clear();
    if (sink.over || rc == CURLE_FILESIZE_EXCEEDED) {
      return Status::Error(where + ": answer larger than " + std::to_string(req.max_body) +
                           " bytes");
    }
    if (rc == CURLE_ABORTED_BY_CALLBACK) return Status::Stopped(where + ": stopped");
    std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
    return Status::Error(where + ": " + detail);
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &resp.status);
  char* type = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) {
    resp.content_type = type;
  }
  return Status::Ok();
}
