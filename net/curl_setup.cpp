#include "net/curl_setup.h"

#include <memory>
#include <mutex>

#include "base/small_file.h"

namespace {

// A CA bundle is a few hundred KB; the system's whole store is under 1 MB.
constexpr std::size_t kMaxCaFileBytes = 8 << 20;

}  // namespace

void curl_global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string url_host(const std::string& url) {
  std::unique_ptr<CURLU, CurlFree> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return "";
  char* host = nullptr;
  if (curl_url_get(u.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return "";
  std::unique_ptr<char, CurlFree> host_owner(host);
  std::string out = host;
  char* port = nullptr;
  if (curl_url_get(u.get(), CURLUPART_PORT, &port, 0) == CURLUE_OK) {
    std::unique_ptr<char, CurlFree> port_owner(port);
    out += ":";
    out += port;
  }
  return out;
}

Status trust_extra_ca(CURL* c, const std::string& ca_file, std::string& pem, curl_blob& blob) {
  if (ca_file.empty()) return Status::Ok();
  SmallFile file = read_small_file(ca_file, kMaxCaFileBytes);
  if (file.missing) return Status::Error("cannot read CA file " + ca_file + ": no such file");
  if (!file.status) return Status::Error("cannot read CA file " + file.status.message);
  pem = std::move(file.bytes);
  // Handed over in memory, which libcurl's OpenSSL back-end loads in
  // addition to the system bundle and directory; CURLOPT_CAINFO instead
  // would replace the system bundle.
  blob.data = pem.data();
  blob.len = pem.size();
  blob.flags = CURL_BLOB_NOCOPY;
  curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
  return Status::Ok();
}
