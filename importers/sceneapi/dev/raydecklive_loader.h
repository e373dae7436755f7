// The RayDeck live library loader and the dynamic-library functions it is built on (part of the
// platform seam: LoadLibraryW/GetProcAddress/FreeLibrary on Windows, dlopen/dlsym/dlclose
// elsewhere).
#pragma once

#include <string>

namespace kiv {

// An opaque handle of a loaded dynamic library; null means none.
using SharedLibrary = void*;

// Loads the library of that path; null when it is missing, not loadable by this process, or its
// initialisation fails. Names that are not full paths follow the platform's search rules.
SharedLibrary shared_library_load(const std::u16string& path);
// The address of an exported symbol; null when the library (or the handle) has none.
void* shared_library_symbol(SharedLibrary library, const char* name);
// Drops one load count of the library. Always true: the caller has nothing to do on failure.
bool shared_library_close(SharedLibrary library);

}  // namespace kiv
