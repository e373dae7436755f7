// Demo exporter: drives the library through its exported functions, as a CAD add-in does, and
// writes a RayDeck scene file.
//
//   demo_export [scene-file]      (default: demo.rdscene; "-" writes to the standard output)
#include <cstdio>
#include <string>

#include "sceneapi_wrapper.h"

namespace {

std::u16string utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

const kiv_wchar* host(const std::u16string& text) {
    return reinterpret_cast<const kiv_wchar*>(text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "demo.rdscene";
    const std::u16string wide_path = utf16(path);
    const std::u16string camera = u"";

    char version[4];
    getVersion(version);

    if (openFile(host(wide_path), nullptr, 1, 0.001f, host(camera), 42) != 0) {
        std::fprintf(stderr, "demo_export: could not open %s\n", path.c_str());
        return 1;
    }
    setProgress(host(u"demo"), 0.5f);
    closeFile();
    if (path != "-") std::printf("demo_export: wrote %s (scene interface %s)\n", path.c_str(), version);
    return 0;
}
