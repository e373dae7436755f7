// Registry keys read from a registry export file, re-read whenever a key is opened outside a
// snapshot so that the file behaves like the live registry it stands for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "reg_file.h"
#include "registry_key.h"

namespace kiv {

struct RegistryKey::Impl {
    std::shared_ptr<const RegFile> file;  // keeps `key` alive
    const RegFile::Key* key;
    RegistryRoot root;
    std::u16string path;
};

namespace {

// Larger files are not registry exports made for the renderer; they are refused, not read.
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

struct Location {
    std::string path;
    bool named = false;  // named by RAYDECK_REGISTRY: a missing file is worth a report
};

Location registry_location() {
    if (const char* named = std::getenv("RAYDECK_REGISTRY"); named && *named) return {named, true};
    // A relative XDG_CONFIG_HOME is to be ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        return {std::string(config) + "/quorin/registry.reg", false};
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return {std::string(home) + "/.config/quorin/registry.reg", false};
    }
    return {};
}

std::atomic<std::size_t> g_file_reads{0};

// The file's bytes; false, with the reason, when it is not a readable file or is too large.
bool read_bytes(const std::string& path, std::string& bytes, std::string& why) {
    ++g_file_reads;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot be read";
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) why = "is not a file";
    if (ok && static_cast<std::size_t>(st.st_size) > kMaxFileBytes) {
        why = "is larger than 16 MiB";
        ok = false;
    }
    bytes.clear();
    char chunk[65536];
    while (ok) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > kMaxFileBytes) {
            why = n < 0 ? "cannot be read" : "is larger than 16 MiB";
            ok = false;
        } else {
            bytes.append(chunk, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return ok;
}

// The registry as the file holds it now. The last parse is kept and reused while the file's
// bytes stay the same, so that each problem of a file is reported once, not at every key.
std::shared_ptr<const RegFile> current_registry() {
    static std::mutex mutex;
    static std::string last_path;
    static std::string last_bytes;
    static bool last_readable = false;
    static std::shared_ptr<const RegFile> last_file;

    const Location location = registry_location();
    std::string bytes;
    std::string why;
    const bool readable = !location.path.empty() && read_bytes(location.path, bytes, why);

    const std::lock_guard<std::mutex> lock(mutex);
    if (last_file && location.path == last_path && readable == last_readable &&
        bytes == last_bytes) {
        return last_file;
    }
    std::vector<std::string> problems;
    RegFile file;
    if (readable) {
        file = RegFile::parse(bytes, problems);
    } else if (location.named) {
        problems.push_back(why);
    }
    for (const std::string& problem : problems) {
        std::fprintf(stderr, "sceneapi_wrapper: registry file %s: %s\n", location.path.c_str(),
                     problem.c_str());
    }
    last_path = location.path;
    last_bytes = std::move(bytes);
    last_readable = readable;
    last_file = std::make_shared<const RegFile>(std::move(file));
    return last_file;
}

// The registry that the snapshots of this thread hold, while there are any. Plain values: a
// thread-local with a destructor would keep the library loaded after dlclose until the thread
// ends.
thread_local int t_snapshot_depth = 0;
thread_local std::shared_ptr<const RegFile>* t_snapshot_file = nullptr;

}  // namespace

RegistrySnapshot::RegistrySnapshot() {
    if (t_snapshot_depth++ == 0)
        t_snapshot_file = new std::shared_ptr<const RegFile>(current_registry());
}

RegistrySnapshot::~RegistrySnapshot() {
    if (--t_snapshot_depth == 0) {
        delete t_snapshot_file;
        t_snapshot_file = nullptr;
    }
}

std::size_t registry_file_reads() { return g_file_reads.load(); }

RegistryKey::RegistryKey() = default;
RegistryKey::RegistryKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RegistryKey::~RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey&& other) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept = default;

RegistryKey RegistryKey::open(RegistryRoot root, const std::u16string& path) {
    std::shared_ptr<const RegFile> file = t_snapshot_file ? *t_snapshot_file : current_registry();
    const RegFile::Key* key = file->find_key(root, path);
    if (!key) return RegistryKey();
    return RegistryKey(std::unique_ptr<Impl>(new Impl{std::move(file), key, root, path}));
}

bool RegistryKey::read(const std::u16string& name, void* buffer, std::size_t size) const {
    if (!impl_) return false;
    const RegFile::Data* data = impl_->key->value(name);
    if (!data || data->size() > size) return false;
    if (!data->empty()) std::memcpy(buffer, data->data(), data->size());
    return true;
}

std::vector<std::u16string> RegistryKey::subkey_names() const {
    if (!impl_) return {};
    return impl_->file->subkey_names(impl_->root, impl_->path);
}

void RegistryKey::close() { impl_.reset(); }

}  // namespace kiv
