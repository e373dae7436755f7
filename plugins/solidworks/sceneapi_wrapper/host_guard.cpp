#include "host_guard.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "host_report.h"

namespace sceneapi {

void report_failure(const char* function, const char* what) noexcept {
    try {
        // The trace's own failures are logged by the recorder, which knows when it is unloading.
        const bool log = !function || std::strcmp(function, "SCENEAPI_TRACE") != 0;
        report_to_developer(std::string(function ? function : "?") + ": " + (what ? what : ""),
                            false, log);
    } catch (...) {
        std::fprintf(stderr, "sceneapi_wrapper: %s: %s\n", function ? function : "?",
                     what ? what : "");
    }
}

}  // namespace sceneapi
