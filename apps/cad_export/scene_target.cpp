#include "scene_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "host_text.h"
#include "interrupts.h"

namespace cad {

namespace {

constexpr unsigned kUpVectorZ = 1;
constexpr unsigned kMinRayDeckMajor = 1;
constexpr unsigned kMaxRayDeckMajor = 100;
constexpr int kMaxLinks = 40;  // as the kernel follows them

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The path with the symbolic links at its end followed, so that a link keeps pointing at the
// scene; false with errno set when they loop.
bool follow_links(std::string path, std::string& resolved) {
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            resolved = path;
            return true;
        }
        char target[PATH_MAX];
        const ssize_t size = ::readlink(path.c_str(), target, sizeof target);
        if (size < 0 || size == static_cast<ssize_t>(sizeof target)) return false;
        const std::string link(target, static_cast<std::size_t>(size));
        path = link[0] == '/' ? link : folder_of(path) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

OpenScene::OpenScene(const SceneTarget& target) : target_(target) {
    if (target.live_model.empty() && target.output != "-") prepare_file();
}

std::string OpenScene::cannot_write(const std::string& reason) const {
    return "cannot write " + target_.output + ": " + reason;
}

bool OpenScene::prepare_file() {
    struct stat old {};
    const bool exists = ::stat(target_.output.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return error_ = cannot_write(std::strerror(errno)), false;
    if (exists && S_ISDIR(old.st_mode)) return error_ = target_.output + ": is a directory", false;
    // A device or pipe cannot be renamed over, and a second name of the file would keep the old
    // scene: these are written in place.
    bool in_place = exists && (!S_ISREG(old.st_mode) || old.st_nlink > 1);
    if (!in_place) {
        if (!follow_links(target_.output, resolved_))
            return error_ = cannot_write(std::strerror(errno)), false;
        std::string name = folder_of(resolved_) + "/.rdscene-XXXXXX";
        const InterruptsHeld held;
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        const int failure = errno;
        if (fd_ >= 0) {
            temporary_ = name;
            remove_on_interrupt(temporary_);
            ::fchmod(fd_, exists ? old.st_mode & 07777 : new_file_mode());
        } else if (exists && ::access(target_.output.c_str(), W_OK) == 0) {
            note_ = target_.output + ": no temporary file can be made beside it (" +
                    std::strerror(failure) + "); writing it in place";
            in_place = true;
        } else {
            return error_ = cannot_write(std::strerror(failure)), false;
        }
    }
    if (in_place) {
        fd_ = ::open(target_.output.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) return error_ = cannot_write(std::strerror(errno)), false;
    }
    // The library opens the file through the descriptor held here: no name can change under it,
    // and a path that is not UTF-8 needs no conversion.
    library_path_ = "/proc/self/fd/" + std::to_string(fd_);
    return true;
}

OpenScene::~OpenScene() {
    if (started_) {
        if (!messages_) messages_ = std::make_unique<LibraryMessages>();
        closeFile();
    }
    messages_.reset();  // an unfinished scene's complaints are of no use
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        remove_on_interrupt("");
    }
    if (fd_ >= 0) ::close(fd_);
}

bool OpenScene::start(float meter_scale, const std::string& camera, unsigned file_id) {
    if (!ok()) return false;
    if (!target_.live_model.empty()) {
        char text[1024] = {};
        const std::string version = "cad_export " CAD_EXPORT_VERSION;
        started_ = connectToRaydeck(HostText(target_.live_model), text, sizeof text - 1, kUpVectorZ,
                                    meter_scale, kMinRayDeckMajor, kMaxRayDeckMajor, true,
                                    HostText(camera), file_id, version.c_str()) == 0;
        if (!started_) {
            disconnect();
            error_ = std::string("could not connect to RayDeck: ") +
                     (text[0] ? text : "no reason given");
        }
        return started_;
    }
    if (target_.output == "-") {
        // Opening the standard output moves the library's own stray output to the standard error
        // stream: it is caught after that.
        started_ = openFile(HostText("-"), nullptr, kUpVectorZ, meter_scale, HostText(camera),
                            file_id) == 0;
        if (!started_) error_ = "cannot write to the standard output";
        if (started_) messages_ = std::make_unique<LibraryMessages>();
        return started_;
    }
    messages_ = std::make_unique<LibraryMessages>();
    started_ = openFile(HostText(library_path_), nullptr, kUpVectorZ, meter_scale, HostText(camera),
                        file_id) == 0;
    if (!started_) {
        std::string reason = "the scene library could not open it";
        write_failed(messages_->take(), reason);
        messages_.reset();
        error_ = cannot_write(reason);
    }
    return started_;
}

bool OpenScene::write_failed(const std::vector<std::string>& lines, std::string& reason) const {
    bool failed = false;
    for (const std::string& line : lines) {
        for (const char* what : {"opening file: ", "closing file: "})
            if (!failed && line.rfind(what, 0) == 0) {
                reason = line.substr(std::strlen(what));
                failed = true;
            }
        // The library's own account of a failed open or close names the path it was given.
        const bool restated = line.rfind("sceneapi_wrapper: openFile: ", 0) == 0 ||
                              line.rfind("sceneapi_wrapper: closeFile: ", 0) == 0 ||
                              line.rfind("opening file: ", 0) == 0 ||
                              line.rfind("closing file: ", 0) == 0;
        if (!restated && !line.empty())
            std::fprintf(stderr, "cad_export: %s: the scene library says: %s\n",
                         target_.output.c_str(), line.c_str());
    }
    return failed;
}

bool OpenScene::finish() {
    if (!started_) return false;
    started_ = false;
    if (!target_.live_model.empty()) {
        disconnect();
        return true;
    }
    closeFile();
    std::string reason;
    const bool failed = write_failed(messages_->take(), reason);
    messages_.reset();
    if (failed) {
        error_ = target_.output == "-" ? "cannot write to the standard output: " + reason
                                       : cannot_write(reason);
        return false;
    }
    if (temporary_.empty()) return true;
    struct stat written {};
    if (::fstat(fd_, &written) != 0 || written.st_size == 0)
        return error_ = cannot_write("the scene came out empty"), false;
    if (::rename(temporary_.c_str(), resolved_.c_str()) != 0)
        return error_ = cannot_write(std::strerror(errno)), false;
    temporary_.clear();
    remove_on_interrupt("");
    return true;
}

}  // namespace cad
