// The keys and values of a Windows registry export file, the text that "reg export" and
// "regedit /e" write: a "Windows Registry Editor Version 5.00" (or "REGEDIT4") line, then
// [ROOT\path] key lines, each followed by "name"=value lines. Values are kept as the raw bytes the
// registry would hold: "text" as UTF-16LE with a terminating NUL, dword:xxxxxxxx as four
// little-endian bytes, hex:.. and hex(n):.. as their bytes.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "registry_key.h"

namespace kiv {

class RegFile {
  public:
    using Data = std::vector<unsigned char>;

    class Key {
      public:
        // The value's data, or null when the key has no such value (names ignore case).
        const Data* value(std::u16string_view name) const;

      private:
        friend class RegFile;
        std::map<std::u16string, Data> values_;
    };

    // Reads a file's bytes: UTF-16LE with its byte order mark, or UTF-8 with or without one; CRLF
    // or LF line ends; ';' comment lines; a trailing '\' continues a line. Lines that cannot be
    // read are skipped, each with one text in `problems` ("line 7: "...), among them keys beyond
    // the registry's limits (names of up to 255 characters, up to 512 levels). Bytes that are not
    // a registry export, or keys and values beyond what a parse may hold (64 MiB), give no keys
    // and one problem.
    static RegFile parse(std::string_view bytes, std::vector<std::string>& problems);

    // The key of that path under the root, or null. Every folder of a listed key exists too, and a
    // trailing backslash is ignored; names ignore case.
    const Key* find_key(RegistryRoot root, std::u16string_view path) const;
    // The names of the direct subkeys of the key of that path (folded to lower case, as kept).
    std::vector<std::u16string> subkey_names(RegistryRoot root, std::u16string_view path) const;

  private:
    std::map<std::u16string, Key>& keys(RegistryRoot root);
    const std::map<std::u16string, Key>& keys(RegistryRoot root) const;

    std::map<std::u16string, Key> current_user_;
    std::map<std::u16string, Key> local_machine_;
};

}  // namespace kiv
