#include "host_guard.h"

#include <cstdio>

namespace sceneapi {

void report_failure(const char* function, const char* what) noexcept {
    std::fprintf(stderr, "sceneapi_wrapper: %s: %s\n", function ? function : "?", what ? what : "");
}

}  // namespace sceneapi
