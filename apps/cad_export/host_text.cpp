#include "host_text.h"

#include <TCollection_ExtendedString.hxx>

namespace cad {

std::u16string utf16_from_utf8(const std::string& text) {
    const TCollection_ExtendedString wide(text.c_str(), Standard_True);
    return std::u16string(wide.ToExtString(), static_cast<std::size_t>(wide.Length()));
}

}  // namespace cad
