// Texts in the host's form: the exported functions take NUL-terminated UTF-16.
#pragma once

#include <string>

#include "sceneapi_wrapper.h"

namespace cad {

// UTF-8 (as file names and OpenCASCADE names come) to UTF-16; invalid bytes become U+FFFD.
std::u16string utf16_from_utf8(const std::string& text);

// Keeps a converted text alive for the duration of one host call.
class HostText {
  public:
    explicit HostText(const std::string& utf8) : text_(utf16_from_utf8(utf8)) {}
    operator const kiv_wchar*() const { return reinterpret_cast<const kiv_wchar*>(text_.c_str()); }

  private:
    std::u16string text_;
};

}  // namespace cad
