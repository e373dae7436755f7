// What the scene library writes on the standard error stream during a call, caught so that the
// tool can say it once, in its own words (the library prints a failing open or close twice, the
// second time naming the path it was given).
#pragma once

#include <string>
#include <vector>

namespace cad {

class LibraryMessages {
  public:
    LibraryMessages();  // from here on the standard error stream is caught
    ~LibraryMessages();
    LibraryMessages(const LibraryMessages&) = delete;
    LibraryMessages& operator=(const LibraryMessages&) = delete;

    // Gives the stream back and returns the lines caught.
    std::vector<std::string> take();

  private:
    int saved_ = -1;
    int caught_ = -1;
};

}  // namespace cad
