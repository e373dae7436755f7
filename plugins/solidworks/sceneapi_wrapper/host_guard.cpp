#include "host_guard.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "host_failure.h"
#include "host_report.h"
#include "host_state.h"
#include "kivfile_failure.h"
#include "kivlog.h"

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

void report_and_keep(const char* function, const std::exception& failure) noexcept {
    report_failure(function, failure.what());
    keep_failure(failure);
    const auto* file = dynamic_cast<const kiv::FileFailure*>(&failure);
    if (!file || library_gone()) return;
    try {
        const kiv::LogOperation log_operation;
        KIV_LOG(ERROR) << function << ": " << file->account();
    } catch (...) {
        // Out of memory: the standard error stream has the line.
    }
}

void report_and_keep(const char* function, const char* what) noexcept {
    report_failure(function, what);
    keep_failure(what ? what : "");
}

}  // namespace sceneapi
