#pragma once
// What every transfer of the net layer sets up the same way: libcurl's
// global state, handle ownership, and the extra CA bundle of
// `network.ca_file`. Internal to net/.
#include <curl/curl.h>

#include <string>

#include "base/status.h"

void curl_global_init_once();

struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
  void operator()(char* s) const { curl_free(s); }
};

// CURLM is the same type as CURL to the compiler: a deleter of its own.
struct CurlMultiFree {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// "host" or "host:port" of the URL, for messages: never the path or query,
// which may carry tokens. Empty when the URL does not parse.
std::string url_host(const std::string& url);

// Trusts the PEM bundle at `ca_file` besides the system store (nothing when
// it is empty). `pem` holds the bundle for as long as the handle is used:
// libcurl reads it in place.
Status trust_extra_ca(CURL* c, const std::string& ca_file, std::string& pem, curl_blob& blob);
