// The RayDeck live library loader and the dynamic-library functions it is built on (part of the
// platform seam: LoadLibraryExW/GetProcAddress/FreeLibrary on Windows, dlopen/dlsym/dlclose
// elsewhere).
//
// The loader finds the live library in the chosen installation's bin folder, loads it and runs
// its initialisation once; it stays loaded until kiv_unload_live. When the bin folder holds no
// live library, the folder of this library itself is tried, never the process's current folder
// (a folder the user opened a file from could plant a library there).
#pragma once

#include <string>

class kivScene_api;

namespace kiv {

class QueryApi;
class RayDeckLive;

// An opaque handle of a loaded dynamic library; null means none.
using SharedLibrary = void*;

// Loads the library of that path; null when it is missing, not loadable by this process, or its
// initialisation fails. Names that are not full paths follow the platform's search rules.
SharedLibrary shared_library_load(const std::u16string& path);
// The address of an exported symbol; null when the library (or the handle) has none.
void* shared_library_symbol(SharedLibrary library, const char* name);
// Drops one load count of the library. Always true: the caller has nothing to do on failure.
bool shared_library_close(SharedLibrary library);
// The folder of the dynamic library (or program) that holds this code; empty when unknown.
std::u16string shared_library_own_folder();

// The one loader of the process. It owns both: the live object is destroyed first (through its
// deleting destructor, slot 0, with the delete flag), then the library is closed.
struct raydeck_live_loader {
    RayDeckLive* live = nullptr;
    SharedLibrary library = nullptr;

    raydeck_live_loader() = default;
    ~raydeck_live_loader();
    raydeck_live_loader(const raydeck_live_loader&) = delete;
    raydeck_live_loader& operator=(const raydeck_live_loader&) = delete;
};

// The live library's query object, loading the library for that version range first when no
// loader exists; null when it cannot be loaded. Owned by the live library.
QueryApi* kiv_get_query_api(int min_version, int max_version);
// The live library's scene API, likewise.
kivScene_api* kiv_get_scene_api(int min_version, int max_version);
// Releases the live object and unloads the library; the pointers handed out become invalid.
void kiv_unload_live();

}  // namespace kiv
