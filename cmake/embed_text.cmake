# Writes a C++ source that defines `FUNCTION()` returning the bytes of
# INPUT as a std::string_view. Run at build time: cmake -DINPUT=... -DOUTPUT=...
# -DFUNCTION=... -P embed_text.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
# Keep lines short: a break every 16 bytes.
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} by cmake/embed_text.cmake; do not edit.\n"
"#include <string_view>\n\n"
"namespace {\n"
"const char kText[] = {\n    ${bytes}0};\n"
"}  // namespace\n\n"
"std::string_view ${FUNCTION}() { return {kText, ${size}}; }\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
