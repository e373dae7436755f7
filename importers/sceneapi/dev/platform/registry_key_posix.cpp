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
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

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

// The registry that each thread's snapshots hold, while it has any. Not thread-local: a library
// with thread-local storage leaves it behind in every thread that touched it when dlclose unloads
// the library (a thread-local with a destructor even keeps the library loaded). Never destroyed:
// the host may read the registry from its own static destructors.
struct Snapshot {
    int depth = 0;
    std::shared_ptr<const RegFile> file;
};
struct Snapshots {
    std::mutex mutex;
    std::map<std::thread::id, Snapshot> of_thread;
};
// In static storage, not on the heap: a library unloaded for good leaves nothing behind.
alignas(Snapshots) unsigned char snapshots_storage[sizeof(Snapshots)];
Snapshots& snapshots() {
    static Snapshots* all = new (snapshots_storage) Snapshots;
    return *all;
}

// The registry this thread's snapshots hold; null without one.
std::shared_ptr<const RegFile> snapshot_file() {
    Snapshots& all = snapshots();
    const std::lock_guard<std::mutex> hold(all.mutex);
    const auto it = all.of_thread.find(std::this_thread::get_id());
    return it == all.of_thread.end() ? nullptr : it->second.file;
}

}  // namespace

RegistrySnapshot::RegistrySnapshot() {
    Snapshots& all = snapshots();
    const auto id = std::this_thread::get_id();
    {
        const std::lock_guard<std::mutex> hold(all.mutex);
        const auto it = all.of_thread.find(id);
        if (it != all.of_thread.end()) {
            ++it->second.depth;
            return;
        }
    }
    std::shared_ptr<const RegFile> file = current_registry();
    const std::lock_guard<std::mutex> hold(all.mutex);
    all.of_thread[id] = Snapshot{1, std::move(file)};
}

RegistrySnapshot::~RegistrySnapshot() {
    Snapshots& all = snapshots();
    const std::lock_guard<std::mutex> hold(all.mutex);
    const auto it = all.of_thread.find(std::this_thread::get_id());
    if (it != all.of_thread.end() && --it->second.depth == 0) all.of_thread.erase(it);
}

std::size_t registry_file_reads() { return g_file_reads.load(); }

RegistryKey::RegistryKey() = default;
RegistryKey::RegistryKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RegistryKey::~RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey&& other) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept = default;

RegistryKey RegistryKey::open(RegistryRoot root, const std::u16string& path) {
    std::shared_ptr<const RegFile> file = snapshot_file();
    if (!file) file = current_registry();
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
