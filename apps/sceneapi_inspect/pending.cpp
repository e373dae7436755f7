/*
 * Both commands leave their arguments unused, write one line to err and return 2, so a caller sees
 * a failure.
 */
#include "commands.h"

namespace inspect {

int run_gltf(const std::string&, const std::string&, std::ostream&, std::ostream& err) {
    err << "sceneapi_inspect: gltf is not built yet\n";
    return 2;
}
int run_preview(const std::string&, const std::string&, int, int, std::ostream&,
                std::ostream& err) {
    err << "sceneapi_inspect: preview is not built yet\n";
    return 2;
}

}  // namespace inspect
