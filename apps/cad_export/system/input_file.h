// Opening an input file: the operating system's part of reading one, with its reasons in words.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace cad {

// True when the file exists, is no folder and may be read; else false with a message naming it
// and why. It is looked at without being opened: a pipe is opened once, when it is read.
bool input_openable(const std::string& path, std::string& error);

// The file opened for reading through zlib (which passes uncompressed bytes through as they
// are), or null with the reason: "cannot be opened: ..." or "is a directory".
gzFile open_input(const std::string& path, std::string& reason);
// The size of the file in bytes, or 0 when it has none (a pipe) or cannot be looked at.
std::uint64_t input_size(const std::string& path);

// The standard input the same way (a copy of its descriptor: closing it leaves the stream open).
gzFile open_standard_input(std::string& reason);

}  // namespace cad
