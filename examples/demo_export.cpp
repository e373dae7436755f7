// Demo exporter: drives the library through its exported functions, as a CAD add-in does, and
// writes a RayDeck scene file.
//
//   demo_export [scene-file]      (default: demo.rdscene; "-" writes to the standard output)
#include <cstdio>
#include <string>

#include "demo_parts.h"

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "demo.rdscene";
    const std::u16string wide_path(path.begin(), path.end());

    char version[4];
    getVersion(version);

    if (openFile(demo::host(wide_path), nullptr, 1, 0.001f, demo::host(u""), 42) != 0) {
        std::fprintf(stderr, "demo_export: could not open %s\n", path.c_str());
        return 1;
    }
    setProgress(demo::host(u"geometry"), 0.25f);
    demo::write_geometry_and_materials();
    setProgress(demo::host(u"lights"), 0.75f);
    demo::write_lights_camera_animation();
    closeFile();
    if (path != "-")
        std::printf("demo_export: wrote %s (scene interface %s)\n", path.c_str(), version);
    return 0;
}
