/*
 * Prepares the descriptor a tool writes its output to and puts the finished file under its name.
 * prepare() either makes a temporary file in the target's folder or opens the target in place; the
 * caller writes to the descriptor, and commit() renames the temporary file. Without a successful
 * commit the destructor removes it. The temporary path is also held in globals, one at a time for
 * the whole process, so that a signal handler can unlink it. The other functions answer questions
 * about paths with stat and lstat before any writing.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

namespace tool {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows them

// The temporary file an interrupt removes, read by a signal handler: plain memory only.
char g_unfinished[PATH_MAX + 1];
// Guards g_unfinished: it is cleared before the path is copied and set after, so a handler that
// runs in between never unlinks a half-written name.
volatile sig_atomic_t g_have_unfinished = 0;
void (*g_observer)(const std::string&) = nullptr;

// Registers a path, or clears the registration when given an empty one. A path longer than
// PATH_MAX does not fit the handler's buffer, so it is not registered and the observer is told "".
void remove_on_interrupt(const std::string& path) {
    if (g_observer) g_observer(path.size() > PATH_MAX ? std::string() : path);
    g_have_unfinished = 0;
    if (path.empty() || path.size() > PATH_MAX) return;
    std::memcpy(g_unfinished, path.c_str(), path.size() + 1);
    g_have_unfinished = 1;
}

// Holds interrupts back while it lives, so that a file and its registration come together.
class InterruptsHeld {
  public:
    // A signal that arrives while these are blocked stays pending and is delivered when the
    // destructor unblocks them.
    InterruptsHeld() {
        sigemptyset(&set_);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set_, signal);
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    }
    ~InterruptsHeld() { pthread_sigmask(SIG_UNBLOCK, &set_, nullptr); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

  private:
    sigset_t set_;
};

// "a/b/c" gives "a/b", "/c" gives "/", and a bare "c" gives ".", so that the result can always be
// put before "/" and a name.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The path with the symbolic links at its end followed, so that a link keeps pointing at the
// scene; false with errno set when they loop.
bool follow_links(std::string path, std::string& resolved) {
    // Forty links can be followed: the pass with hops at 40 is the forty-first and finds the real
    // file. One link more ends in ELOOP.
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st {};
        // A path that lstat cannot find ends the walk successfully as well, so a dangling link
        // resolves to the name it points at and a new file to itself.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            resolved = path;
            return true;
        }
        char target[PATH_MAX];
        const ssize_t size = ::readlink(path.c_str(), target, sizeof target);
        // readlink cuts a long target without saying so; a result that fills the buffer may be
        // incomplete and is refused.
        if (size < 0 || size == static_cast<ssize_t>(sizeof target)) return false;
        const std::string link(target, static_cast<std::size_t>(size));
        // A relative target counts from the link's own folder: "/a/b/link" pointing to "../c"
        // becomes "/a/b/../c".
        path = link[0] == '/' ? link : folder_of(path) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

std::string cannot_write(const std::string& output, const std::string& reason) {
    return "cannot write " + output + ": " + reason;
}

mode_t new_file_mode() {
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives new
    // files the mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The file behind a path, or behind the standard input for "-".
bool identify(const std::string& path, struct stat& st) {
    return path == "-" ? ::fstat(STDIN_FILENO, &st) == 0 : ::stat(path.c_str(), &st) == 0;
}

}  // namespace

void on_temporary_file(void (*observer)(const std::string& path)) { g_observer = observer; }

void remove_unfinished_output() {
    if (g_have_unfinished) ::unlink(g_unfinished);
}

namespace {
// The default action is restored before raising, so the process ends by the signal itself and its
// parent sees that in the wait status.
extern "C" void remove_and_end(int signal) {
    remove_unfinished_output();
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered once the handler returns
}
}  // namespace

void remove_unfinished_output_on_interrupt() {
    struct sigaction action {};
    action.sa_handler = remove_and_end;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction old {};
        // A signal ignored (nohup's SIGHUP) stays ignored.
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

const std::string* written_over(const std::string& output, const std::vector<std::string>& inputs) {
    struct stat out {};
    if (output == "-" || ::stat(output.c_str(), &out) != 0 || !S_ISREG(out.st_mode)) return nullptr;
    for (const std::string& input : inputs) {
        struct stat in {};
        // Device and inode are compared, not texts, so another spelling, a symbolic link or a hard
        // link to the same file is found too.
        if (identify(input, in) && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            return &input;
    }
    return nullptr;
}

bool is_device_or_pipe(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool identify(const std::string& path, FileIdentity& identity) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.inode = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

std::string with_links_followed(const std::string& path) {
    std::string resolved;
    return follow_links(path, resolved) ? resolved : path;
}

std::string place_error(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? path + ": is a directory" : std::string();
    // ENOENT also comes from a dangling link; the folder looked at below is then that of the
    // link's target, where the file would be made.
    if (errno != ENOENT) return cannot_write(path, std::strerror(errno));
    // A new file: its folder must be there and take it.
    const std::string folder = folder_of(with_links_followed(path));
    if (::stat(folder.c_str(), &st) != 0) return cannot_write(path, std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return cannot_write(path, std::strerror(ENOTDIR));
    // Making an entry in a folder needs both write and search permission.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return cannot_write(path, std::strerror(errno));
    return "";
}

bool is_special_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

std::string linked_folder_below(const std::string& root, const std::string& path) {
    namespace fs = std::filesystem;
    // Worked out from the texts alone, without following links. For root "tree" and path
    // "tree/a/b/c", below is "a/b/c" and the loop looks at "tree/a" and "tree/a/b". The last part
    // is left out: prepare() judges it when links are refused.
    const fs::path below =
        fs::u8path(path).lexically_normal().lexically_relative(fs::u8path(root).lexically_normal());
    if (below.empty() || *below.begin() == "..") return "";
    fs::path folder = fs::u8path(root);
    for (auto part = below.begin(); part != below.end() && std::next(part) != below.end(); ++part) {
        folder /= *part;
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0) return "";  // made anew, as a folder
        if (S_ISLNK(st.st_mode)) return folder.u8string();
    }
    return "";
}

bool OutputFile::prepare(const std::string& output, std::string& error, std::string& note,
                         AtALink links) {
    output_ = output;
    const bool refuse_links = links == AtALink::Refuse;
    struct stat old {};
    // lstat sees a link itself, which is what refusing needs; stat sees the file it leads to,
    // whose type, mode and link count matter when following.
    const bool exists =
        (refuse_links ? ::lstat(output_.c_str(), &old) : ::stat(output_.c_str(), &old)) == 0;
    if (!exists && errno != ENOENT)
        return error = cannot_write(output_, std::strerror(errno)), false;
    if (exists && S_ISDIR(old.st_mode)) return error = output_ + ": is a directory", false;
    // A device or pipe cannot be renamed over, and a second name of the file would keep the old
    // scene: these are written in place.
    bool in_place = exists && (!S_ISREG(old.st_mode) || old.st_nlink > 1);
    // Each case that set in_place above also gives a reason here, so with links refused the code
    // below only ever goes by way of a temporary file.
    if (refuse_links && exists) {
        // What is there is left as it is; renaming over the name itself (below) never writes
        // into another file, whatever is put there meanwhile.
        const std::string why = S_ISLNK(old.st_mode)    ? " is a symbolic link"
                                : !S_ISREG(old.st_mode) ? " is not a regular file"
                                : old.st_nlink > 1      ? " has other names (hard links)"
                                                        : "";
        if (!why.empty())
            return error = output_ + why +
                           ": the scene of a file found by -r is written only as a file of its own",
                   false;
    }
    if (!in_place) {
        if (refuse_links)
            resolved_ = output_;
        else if (!follow_links(output_, resolved_))
            return error = cannot_write(output_, std::strerror(errno)), false;
        // Placed in the target's own folder because rename works only within one file system.
        std::string name = folder_of(resolved_) + "/" + temporary_prefix_ + "XXXXXX";
        // Held to the end of this block: a signal between making the file and registering it would
        // otherwise leave it behind.
        const InterruptsHeld held;
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        // Saved at once, since the access call below may change errno before the message is built.
        const int failure = errno;
        // The owner is set before the mode because a change of owner can clear the set-user-ID and
        // set-group-ID bits.
        if (fd_ >= 0) {
            temporary_ = name;
            remove_on_interrupt(temporary_);
            // The old scene's owner too, where that is allowed (as root); else the writer's.
            [[maybe_unused]] const int owned = exists ? ::fchown(fd_, old.st_uid, old.st_gid) : 0;
            ::fchmod(fd_, exists ? old.st_mode & 07777 : new_file_mode());
        } else if (!refuse_links && exists && ::access(output_.c_str(), W_OK) == 0) {
            note = output_ + ": no temporary file can be made beside it (" +
                   std::strerror(failure) + "); writing it in place";
            in_place = true;
        } else {
            return error = cannot_write(output_, std::strerror(failure)), false;
        }
    }
    if (in_place) {
        fd_ = ::open(output_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) return error = cannot_write(output_, std::strerror(errno)), false;
    }
    // Names the descriptor, so it is valid only while this object keeps fd_ open.
    library_path_ = "/proc/self/fd/" + std::to_string(fd_);
    return true;
}

OutputFile::~OutputFile() {
    // A name still here means that commit() was not called or failed.
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        remove_on_interrupt("");
    }
    if (fd_ >= 0) ::close(fd_);
}

bool OutputFile::commit(std::string& error) {
    // Written in place: there is nothing to move, and the size is not checked.
    if (temporary_.empty()) return true;
    struct stat written {};
    // An empty result is refused before the rename, so the old file stays as it was.
    if (::fstat(fd_, &written) != 0 || written.st_size == 0)
        return error = cannot_write(output_, "the file came out empty"), false;
    if (::rename(temporary_.c_str(), resolved_.c_str()) != 0)
        return error = cannot_write(output_, std::strerror(errno)), false;
    // Forgotten only after the rename succeeded; otherwise the destructor would not remove the
    // temporary file.
    temporary_.clear();
    remove_on_interrupt("");
    return true;
}

}  // namespace tool
