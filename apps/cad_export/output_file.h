// The file a scene goes to, made before the model is read. It appears under its name only once
// complete: it is written under a temporary name beside it (made exclusively, with the old file's
// mode) and then renamed. A symbolic link is followed and stays; a file with more than one name (a
// hard link), a device or a pipe is written in place, and so is a writable file in a folder where
// no temporary file can be made (with a note). The library opens it through the descriptor held
// here, so no name can change under it and a path that is not UTF-8 needs no conversion.
#pragma once

#include <string>

namespace cad {

// True when both paths name one existing file (following links), whatever their texts.
bool same_file(const std::string& a, const std::string& b);

class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();  // an uncommitted temporary file is removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes the place for the scene at output; false with error. note tells how it is written
    // where the user should know (in place).
    bool prepare(const std::string& output, std::string& error, std::string& note);
    // The path for the library's openFile.
    const std::string& library_path() const { return library_path_; }
    // Once the library has closed it: moves the temporary file to its name; false with error.
    bool commit(std::string& error);

  private:
    std::string output_;
    std::string resolved_;      // the output with its symbolic links followed
    std::string temporary_;     // empty when written in place
    std::string library_path_;  // "/proc/self/fd/N"
    int fd_ = -1;
};

}  // namespace cad
