#include "host_text.h"

#include "kiv_text.h"

namespace cad {

// The library's converter, linked in on its own: the library exports only the host functions, and
// OpenCASCADE's cannot serve, since it widens the bytes of a text that is not valid UTF-8 one by
// one, as Latin-1.
std::u16string utf16_from_utf8(const std::string& text) { return kiv::utf8_to_utf16(text); }

}  // namespace cad
