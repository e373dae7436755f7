// A host that loads the library at run time, as a CAD add-in is loaded, and makes a call from a
// global destructor of its own. That object was made before the library was loaded, so its
// destructor runs at exit after the library's own statics are gone.
//
//     late_call_host LIBRARY
#include <dlfcn.h>

#include <cstdio>

namespace {

using GetVersion = void (*)(char*);
GetVersion late_get_version = nullptr;

struct LateCaller {
    ~LateCaller() {
        if (!late_get_version) return;
        char version[4] = {};
        late_get_version(version);
        std::printf("late getVersion: %.3s\n", version);
    }
} late_caller;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 2;
    }
    auto get_version = reinterpret_cast<GetVersion>(::dlsym(library, "getVersion"));
    auto end_group = reinterpret_cast<void (*)()>(::dlsym(library, "endGroup"));
    if (!get_version || !end_group) return 2;
    char version[4] = {};
    get_version(version);
    end_group();  // an end call: what came before is written out
    get_version(version);
    late_get_version = get_version;  // the library stays loaded, as with most hosts
    return 0;
}
