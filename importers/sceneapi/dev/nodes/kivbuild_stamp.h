#pragma once

namespace kiv {
// The library's build time stamp in the compiler's form, as in "Wed Aug 24 08:16:44 2022".
const char* build_stamp();
}  // namespace kiv
