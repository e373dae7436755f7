// cad_export: writes STEP, IGES and BREP models as RayDeck scenes through the host functions of
// sceneapi_wrapper, as a CAD add-in does (see --help).
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli.h"
#include "terminal_text.h"

int main(int argc, char** argv) {
    // Running out of memory inside an export is reported there; this catches the rest.
    try {
        return cad::run_cli(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        std::fputs("cad_export: out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cad_export: %s\n", terminal_text::printable(e.what()).c_str());
    }
    return cad::kExitNotWritten;
}
