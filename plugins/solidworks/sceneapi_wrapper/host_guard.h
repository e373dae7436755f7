// The catch barrier of the exported functions: no exception may reach the host. Each call is one
// operation of the log.
#pragma once

#include <exception>
#include <new>
#include <utility>

#include "kivlog.h"

namespace sceneapi {

// One line on the standard error stream: "sceneapi_wrapper: <function>: <what>".
void report_failure(const char* function, const char* what) noexcept;

template <typename Result, typename Body>
Result guarded(const char* function, Result on_failure, Body&& body) noexcept {
    const kiv::LogOperation operation;
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception& e) {
        report_failure(function, e.what());
    } catch (...) {
        report_failure(function, "unknown exception");
    }
    return on_failure;
}

template <typename Body>
void guarded(const char* function, Body&& body) noexcept {
    const kiv::LogOperation operation;
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& e) {
        report_failure(function, e.what());
    } catch (...) {
        report_failure(function, "unknown exception");
    }
}

}  // namespace sceneapi
