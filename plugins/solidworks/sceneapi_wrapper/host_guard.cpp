#include "host_guard.h"

#include <cstdio>
#include <string>

#include "host_report.h"

namespace sceneapi {

void report_failure(const char* function, const char* what) noexcept {
    try {
        report_to_developer(std::string(function ? function : "?") + ": " + (what ? what : ""),
                            false);
    } catch (...) {
        std::fprintf(stderr, "sceneapi_wrapper: %s: %s\n", function ? function : "?",
                     what ? what : "");
    }
}

}  // namespace sceneapi
