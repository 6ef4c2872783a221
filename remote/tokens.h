#pragma once
// The receiver's chunks as the console writes them. The token stage of the
// main loop (commands/dispatch.h) reads them through remote/receiver.h, logs
// them and runs their rows.
#include <string>
#include <string_view>

// The chunk as a byte-string literal: b'G01', b'LED\x01', b"it's".
std::string byte_literal(std::string_view bytes);
// What stands between that literal's quotes: G01, LED\x01, it's.
std::string byte_literal_body(std::string_view bytes);
