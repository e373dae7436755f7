// What the scene library says on the standard error stream during a call, caught: the only word a
// host has of a scene that was not stored whole (closeFile hands nothing back), and what a tool
// says once in its own words. The platform seam: the stream's descriptor is pointed at a
// temporary file for the while.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tool {

class LibraryMessages {
  public:
    LibraryMessages();   // from here on the standard error stream is caught
    ~LibraryMessages();  // what was not taken goes on to the stream
    LibraryMessages(const LibraryMessages&) = delete;
    LibraryMessages& operator=(const LibraryMessages&) = delete;

    // Gives the stream back and returns what was written to it (empty when it could not be
    // caught: then the lines went out as they were).
    std::string take();
    // The same, line by line.
    std::vector<std::string> take_lines();

  private:
    int caught_ = -1;
    int saved_ = -1;
    std::FILE* file_ = nullptr;  // the temporary file, where the platform keeps it as a stream
};

}  // namespace tool
