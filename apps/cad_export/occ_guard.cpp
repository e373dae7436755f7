/*
 * Turns OpenCASCADE failures into readable text and installs that library's signal handlers once
 * per process.
 */
#include "occ_guard.h"

#include <OSD.hxx>

#include <mutex>

namespace cad {

void install_occ_signal_handlers() {
    static std::once_flag once;
    // False leaves floating-point exceptions untrapped; later calls do nothing.
    std::call_once(once, [] { OSD::SetSignal(false); });
}

std::string failure_text(const Standard_Failure& failure) {
    const char* message = failure.GetMessageString();
    std::string text = failure.DynamicType()->Name();
    if (message != nullptr && *message != '\0') text += std::string(": ") + message;
    return text;
}

}  // namespace cad
