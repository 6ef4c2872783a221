#pragma once
// Creating a file that nobody else has made: the call fails when anything
// already stands under the name, a link included (even one that points
// nowhere), so a link planted there can never make the program write
// through it into another file.
#include <cstdio>
#include <string>

// Opens a new, empty file for binary writing, or returns null with errno
// set (EEXIST when the name is taken).
std::FILE* create_new_file(const std::string& path);
