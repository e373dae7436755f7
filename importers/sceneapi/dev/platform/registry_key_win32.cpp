// Registry keys of the Windows registry, opened for reading only, in the process's own view.
#include <windows.h>

#include <cstring>
#include <vector>

#include "registry_key.h"

namespace kiv {

struct RegistryKey::Impl {
    HKEY key = nullptr;
    ~Impl() {
        if (key) RegCloseKey(key);
    }
};

RegistryKey::RegistryKey() = default;
RegistryKey::RegistryKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RegistryKey::~RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey&& other) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept = default;

RegistryKey RegistryKey::open(RegistryRoot root, const std::u16string& path) {
    const HKEY parent = root == RegistryRoot::current_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    HKEY key = nullptr;
    // Query values, enumerate subkeys, notify.
    const REGSAM access = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
    if (RegOpenKeyExW(parent, reinterpret_cast<const wchar_t*>(path.c_str()), 0, access, &key) !=
        ERROR_SUCCESS) {
        return RegistryKey();
    }
    auto impl = std::make_unique<Impl>();
    impl->key = key;
    return RegistryKey(std::move(impl));
}

bool RegistryKey::read(const std::u16string& name, void* buffer, std::size_t size) const {
    if (!impl_ || !buffer) return false;
    // A failed read may scribble on its buffer; the caller's stays untouched.
    std::vector<unsigned char> data(size);
    DWORD bytes = static_cast<DWORD>(size);
    if (RegQueryValueExW(impl_->key, reinterpret_cast<const wchar_t*>(name.c_str()), nullptr,
                         nullptr, data.data(), &bytes) != ERROR_SUCCESS) {
        return false;
    }
    std::memcpy(buffer, data.data(), bytes);
    return true;
}

std::vector<std::u16string> RegistryKey::subkey_names() const {
    std::vector<std::u16string> names;
    if (!impl_) return names;
    // A key name has at most 255 characters.
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name / sizeof name[0];
        const LSTATUS status =
            RegEnumKeyExW(impl_->key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) break;
        names.emplace_back(reinterpret_cast<const char16_t*>(name), length);
    }
    return names;
}

void RegistryKey::close() { impl_.reset(); }

// The system registry needs no snapshot: its keys are opened one by one.
RegistrySnapshot::RegistrySnapshot() = default;
RegistrySnapshot::~RegistrySnapshot() = default;

std::size_t registry_file_reads() { return 0; }

}  // namespace kiv
