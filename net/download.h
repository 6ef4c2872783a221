#pragma once
// A large file over HTTPS, handed to the caller piece by piece as it
// arrives: for the speech models, which are far too big for http_request's
// in-memory body. Everything a hostile or broken server could make endless
// is bounded: the bytes, the time, a stalled or trickling transfer; only
// https is spoken, redirects included; a stop request ends the transfer at
// once. Blocks until the end, the failure or the stop.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/status.h"

struct DownloadRequest {
  std::string url;              // https only
  std::string ca_file;          // PEM bundle trusted besides the system store; "" for none
  std::uint64_t offset = 0;     // the bytes before this are already here: ask for the rest
  std::uint64_t max_bytes = 0;  // the whole file may not be longer than this
  double stall_s = 20;          // slower than kDownloadMinSpeed for this long ends it
  double max_s = 3600;          // the whole transfer's bound
  // Takes each piece of the body in order; false ends the transfer (the
  // caller could not keep it).
  std::function<bool(std::string_view piece)> write;
  // The file's bytes so far (the offset included) and its whole length
  // when the server said it (else 0); called as pieces arrive.
  std::function<void(std::uint64_t have, std::uint64_t total)> progress;
};

// A transfer slower than this many bytes a second, for the request's
// stall_s, is taken to be stalled.
inline constexpr long kDownloadMinSpeed = 1024;

struct DownloadResult {
  long status = 0;         // HTTP status of the last answer
  std::uint64_t have = 0;  // the file's bytes written so far, the offset included
  bool cut = false;        // the connection broke mid-body: asking for the rest may help
  bool no_ranges = false;  // the server answered a request for the rest with the whole file
};

// The whole file's length after one header line of an answer, `known`
// before it: "Content-Range: bytes 100-199/200" gives 200 for the rest of
// a file, a Content-Length the whole of it when all was asked for
// (`offset` 0), a status line starts a new answer (0: unknown). Any other
// line leaves `known` as it was.
std::uint64_t file_length_after(std::string_view line, std::uint64_t offset, std::uint64_t known);

// Fails with a message naming the URL: no connection, TLS, an HTTP error
// status, a plain-http URL or redirect, more than max_bytes, too slow, too
// long, a write the caller refused, or a stop request. Nothing is written
// through `write` unless the answer is a success (200, or 206 for the rest).
Status https_download(const DownloadRequest& req, DownloadResult& result);
