// cad_export: writes STEP, IGES and BREP models as RayDeck scenes through the host functions of
// sceneapi_wrapper, as a CAD add-in does (see --help).
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) {
    return cad::run_cli(std::vector<std::string>(argv + 1, argv + argc));
}
