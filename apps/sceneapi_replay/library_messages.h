// What the library says on the standard error stream while it closes a scene: the only word a
// host has of a scene that was not stored whole (closeFile hands nothing back). The platform
// seam: the stream's descriptor is pointed at a temporary file for the while.
#pragma once

#include <cstdio>
#include <string>

namespace sceneapi::replay {

class LibraryMessages {
  public:
    LibraryMessages();  // from here on the standard error stream is caught
    ~LibraryMessages();
    LibraryMessages(const LibraryMessages&) = delete;
    LibraryMessages& operator=(const LibraryMessages&) = delete;

    // Gives the stream back and returns what was written to it (empty when it could not be
    // caught: then the lines went out as they were).
    std::string take();

  private:
    int caught_ = -1;
    int saved_ = -1;
    std::FILE* file_ = nullptr;  // the temporary file, where the platform keeps it as a stream
};

}  // namespace sceneapi::replay
