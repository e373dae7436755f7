// Read-only access to registry keys (part of the platform seam). On Windows these are the keys of
// the system registry; elsewhere they come from a registry export file (".reg"): the file named by
// RAYDECK_REGISTRY, else $XDG_CONFIG_HOME/quorin/registry.reg (~/.config/quorin/registry.reg).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kiv {

enum class RegistryRoot { current_user, local_machine };

// An open key, closed when the object goes; an empty object stands for a key that did not open.
class RegistryKey {
  public:
    RegistryKey();
    ~RegistryKey();
    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Opens the key of that path (backslash-separated, names compared without regard to case) for
    // reading values, listing subkeys and notification. Empty when the key does not exist.
    static RegistryKey open(RegistryRoot root, const std::u16string& path);

    bool is_open() const { return impl_ != nullptr; }
    explicit operator bool() const { return is_open(); }

    // Copies the raw data of the value into `buffer`, which offers `size` bytes; the value's type
    // is not looked at (a text is its UTF-16 characters and the terminating NUL, a number its four
    // little-endian bytes). False, with the buffer untouched, when the key is not open, the value
    // is missing or its data is larger than `size`.
    bool read(const std::u16string& name, void* buffer, std::size_t size) const;

    // The names of the key's direct subkeys, in no particular order (and, as names compare
    // without regard to case, not necessarily in the case they were written); empty when the key
    // is not open.
    std::vector<std::u16string> subkey_names() const;

    void close();

  private:
    struct Impl;
    explicit RegistryKey(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// While one exists, every key opened on this thread sees the registry as it was when the first
// of them was made: where the registry is a file, that file is read once for all of them, not at
// every key. A lookup that opens many keys holds one for its duration.
class RegistrySnapshot {
  public:
    RegistrySnapshot();
    ~RegistrySnapshot();
    RegistrySnapshot(const RegistrySnapshot&) = delete;
    RegistrySnapshot& operator=(const RegistrySnapshot&) = delete;
};

// How many times the registry has been read from its file since the process started; always 0
// where the registry is the system's own. For tests and measurements.
std::size_t registry_file_reads();

}  // namespace kiv
