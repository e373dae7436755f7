// A host that loads the plug-in with dlopen, as CAD hosts load add-ins, and leaves its scene open
// when the plug-in goes away:
//   unload_host closed  SCENE   the scene as a careful host ends it: groups ended, closeFile
//   unload_host exit    SCENE   two groups and a mesh under construction left open at exit
//   unload_host late    SCENE   the same, and the host's own global destructor, which runs after
//                               the plug-in's, calls closeFile and others, then prints what
//                               openFile of SCENE.late returned
//   unload_host dlclose SCENE   the same open scene, then dlclose; SCENE.at-dlclose is a copy of
//                               the scene as it was right after dlclose
// It exits with 0 unless something it needs is missing.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "sceneapi_wrapper.h"

namespace {

std::u16string wide(const char* text) { return std::u16string(text, text + std::strlen(text)); }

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
        fn = reinterpret_cast<Fn>(::dlsym(library, name));
        if (!fn) {
            std::fprintf(stderr, "unload_host: no %s\n", name);
            std::exit(2);
        }
    }
    void load() {
        library = ::dlopen(SCENEAPI_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "unload_host: %s\n", ::dlerror());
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
        const std::u16string late = wide((scene_path + ".late").c_str());
        const int opened = plugin.open_file(late.c_str(), nullptr, 1, 0.001f, u"", 3);
        std::printf("late openFile: %d\n", opened);
        std::fflush(stdout);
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
    const std::u16string path = wide(scene_path.c_str());
    if (plugin.open_file(path.c_str(), nullptr, 1, 0.001f, u"", 3) != 0) {
        std::fprintf(stderr, "unload_host: openFile failed\n");
        std::exit(2);
    }
    plugin.set_diffuse(1, u"Red", 1, 0, 0);
    plugin.begin_group(u"Assembly");
    plugin.begin_group(u"Bracket");
    mesh("Plate", true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: unload_host closed|exit|late|dlclose SCENE\n");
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
    if (mode == "dlclose") {
        ::dlclose(plugin.library);
        std::ifstream in(scene_path, std::ios::binary);
        std::ofstream(scene_path + ".at-dlclose", std::ios::binary) << in.rdbuf();
    }
    return 0;
}
