// The file a tool writes, made before the work is done. It appears under its name only once
// complete: it is written under a temporary name beside it (made exclusively, with the old file's
// mode) and then renamed. A symbolic link is followed and stays; a file with more than one name (a
// hard link), a device or a pipe is written in place, and so is a writable file in a folder where
// no temporary file can be made (with a note). A name that came from a walked tree is written only
// by renaming over it: a link, a second name or a special file there is refused. The writer uses
// the descriptor held here, so no name can change under it and a path that is not UTF-8 needs no
// conversion.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace tool {

// True when both paths name one existing file (following links), whatever their texts.
bool same_file(const std::string& a, const std::string& b);

// An existing file whatever the path that names it: its device and inode.
struct FileIdentity {
    std::uint64_t device = 0, inode = 0;
    bool operator<(const FileIdentity& other) const {
        return std::tie(device, inode) < std::tie(other.device, other.inode);
    }
};
// The identity of the file at path, its links followed; false when there is none.
bool identify(const std::string& path, FileIdentity& identity);

// The path with the symbolic links at its end followed (a dangling one too), as a write through
// it would go; the path itself when they loop.
std::string with_links_followed(const std::string& path);

// Why no file can be written at path, found without making anything (a folder, a missing folder,
// a folder that may not be written); empty when one can be.
std::string place_error(const std::string& path);

// True when path names an existing file, its links followed, that is no regular file (a pipe, a
// device): what is written there cannot be read back.
bool is_special_file(const std::string& path);

// The first folder of path below root that is a symbolic link, or empty: a walked tree's names
// lead only into its own folders.
std::string linked_folder_below(const std::string& root, const std::string& path);

// How a link at the output's name is met: followed (a name the user gave), or refused (a name a
// walked tree gave).
enum class AtALink { Follow, Refuse };

// The input among inputs that output would write over, or nullptr: a regular file that is one of
// them ("-" stands for the standard input). A device or pipe read and written is not replaced.
const std::string* written_over(const std::string& output, const std::vector<std::string>& inputs);

// True when path names an existing device or pipe (following links): written in place, as a
// stream.
bool is_device_or_pipe(const std::string& path);

// Called with each temporary file's path as it is made, and with "" once it is renamed or
// removed: a batch's worker tells its parent, which removes the file of a worker that was killed.
// Called where interrupts are held back; the observer must not throw.
void on_temporary_file(void (*observer)(const std::string& path));

// An interrupt handler's call: removes the temporary file of an unfinished output, if any.
// Async-signal-safe.
void remove_unfinished_output();
// For a tool without handlers of its own: SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the
// temporary file, then end the process as the signal does.
void remove_unfinished_output_on_interrupt();

class OutputFile {
  public:
    // temporary_prefix begins the temporary file's name: short, so that the longest name the
    // file system takes but one still fits beside it.
    explicit OutputFile(const char* temporary_prefix = ".rdscene-")
        : temporary_prefix_(temporary_prefix) {}
    ~OutputFile();  // an uncommitted temporary file is removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes the place for the file at output; false with error. note tells how it is written
    // where the user should know (in place).
    bool prepare(const std::string& output, std::string& error, std::string& note,
                 AtALink links = AtALink::Follow);
    // The open descriptor to write to, and its path ("/proc/self/fd/N") for a library that
    // opens files by name.
    int descriptor() const { return fd_; }
    const std::string& library_path() const { return library_path_; }
    // Once written and closed by its writer: moves the temporary file to its name; false with
    // error.
    bool commit(std::string& error);

  private:
    const char* temporary_prefix_;
    std::string output_;
    std::string resolved_;      // the output with its symbolic links followed
    std::string temporary_;     // empty when written in place
    std::string library_path_;  // "/proc/self/fd/N"
    int fd_ = -1;
};

}  // namespace tool
