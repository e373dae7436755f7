// A host that loads the plug-in at run time (dlopen; LoadLibrary on Windows), as CAD hosts load
// add-ins, and leaves its scene open when the plug-in goes away:
//   unload_host closed  SCENE   the scene as a careful host ends it: groups ended, closeFile
//   unload_host exit    SCENE   two groups and a mesh under construction left open at exit
//   unload_host late    SCENE   the same, and the host's own global destructor, which runs after
//                               the plug-in's (not so on Windows), calls closeFile and others, then
//                               writes what openFile of SCENE.late returned to SCENE.late-result
//   unload_host unload  SCENE   the same open scene, then dlclose (FreeLibrary); SCENE.at-unload
//                               is a copy of the scene as it was right after it
// It exits with 0 unless something it needs is missing.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "sceneapi_wrapper.h"

namespace {

using Text = std::basic_string<kiv_wchar>;

Text wide(const char* text) { return Text(text, text + std::strlen(text)); }

#if defined(_WIN32)
void* load_library(const char* path) { return reinterpret_cast<void*>(::LoadLibraryA(path)); }
void* library_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}
void unload_library(void* library) { ::FreeLibrary(static_cast<HMODULE>(library)); }
#else
void* load_library(const char* path) { return ::dlopen(path, RTLD_NOW | RTLD_LOCAL); }
void* library_symbol(void* library, const char* name) { return ::dlsym(library, name); }
void unload_library(void* library) { ::dlclose(library); }
#endif

struct Plugin {
    void* library = nullptr;
    decltype(&openFile) open_file = nullptr;
    decltype(&closeFile) close_file = nullptr;
    decltype(&beginGroup) begin_group = nullptr;
    decltype(&endGroup) end_group = nullptr;
    decltype(&beginTriangleObject) begin_mesh = nullptr;
    decltype(&addVertex) add_vertex = nullptr;
    decltype(&addTriangle) add_triangle = nullptr;
    decltype(&endTriangleObject) end_mesh = nullptr;
    decltype(&setDiffuse) set_diffuse = nullptr;
    decltype(&setMaterial) set_material = nullptr;

    template <typename Fn>
    void find(Fn& fn, const char* name) {
        fn = reinterpret_cast<Fn>(library_symbol(library, name));
        if (!fn) {
            std::fprintf(stderr, "unload_host: no %s\n", name);
            std::exit(2);
        }
    }
    void load() {
        library = load_library(SCENEAPI_PLUGIN_FILE);
        if (!library) {
            std::fprintf(stderr, "unload_host: %s cannot be loaded\n", SCENEAPI_PLUGIN_FILE);
            std::exit(2);
        }
        find(open_file, "openFile");
        find(close_file, "closeFile");
        find(begin_group, "beginGroup");
        find(end_group, "endGroup");
        find(begin_mesh, "beginTriangleObject");
        find(add_vertex, "addVertex");
        find(add_triangle, "addTriangle");
        find(end_mesh, "endTriangleObject");
        find(set_diffuse, "setDiffuse");
        find(set_material, "setMaterial");
    }
};

Plugin plugin;
std::string scene_path;

// Constructed before the plug-in is loaded, so destroyed after the plug-in's own statics.
struct LateHost {
    bool armed = false;
    ~LateHost() {
        if (!armed) return;
        plugin.end_group();
        plugin.add_vertex(1, 2, 3);
        unsigned id = 7;
        plugin.end_mesh(&id, true);
        plugin.close_file();
        plugin.close_file();
        const Text late = wide((scene_path + ".late").c_str());
        const int opened = plugin.open_file(late.c_str(), nullptr, 1, 0.001f, wide("").c_str(), 3);
        std::ofstream(scene_path + ".late-result") << "late openFile: " << opened << "\n";
    }
} late_host;

void mesh(const char* name, bool end) {
    plugin.begin_mesh(wide(name).c_str());
    plugin.add_vertex(0, 0, 0);
    plugin.add_vertex(1, 0, 0);
    plugin.add_vertex(0, 1, 0);
    plugin.add_triangle(0, 1, 2);
    plugin.set_material(1);
    unsigned id = 0;
    if (end) plugin.end_mesh(&id, true);
}

// The scene up to the point where the hosts part: two groups open, a mesh written in the inner
// one, a material defined.
void open_scene() {
    const Text path = wide(scene_path.c_str());
    if (plugin.open_file(path.c_str(), nullptr, 1, 0.001f, wide("").c_str(), 3) != 0) {
        std::fprintf(stderr, "unload_host: openFile failed\n");
        std::exit(2);
    }
    plugin.set_diffuse(1, wide("Red").c_str(), 1, 0, 0);
    plugin.begin_group(wide("Assembly").c_str());
    plugin.begin_group(wide("Bracket").c_str());
    mesh("Plate", true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: unload_host closed|exit|late|unload SCENE\n");
        return 2;
    }
    const std::string mode = argv[1];
    scene_path = argv[2];
    plugin.load();
    open_scene();
    if (mode == "closed") {
        plugin.end_group();
        plugin.end_group();
        plugin.close_file();
        return 0;
    }
    // Begun, never ended.
    mesh("Pending", false);
    if (mode == "late") late_host.armed = true;
    if (mode == "unload") {
        unload_library(plugin.library);
        std::ifstream in(scene_path, std::ios::binary);
        std::ofstream(scene_path + ".at-unload", std::ios::binary) << in.rdbuf();
    }
    return 0;
}
