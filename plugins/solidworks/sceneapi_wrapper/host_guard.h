// The catch barrier of the exported functions: no exception may reach the host.
//
// A call that can write to the log (it opens or closes a scene, or looks for the renderer) holds a
// kiv::LogOperation for its body, so that a log file that cannot be opened is looked for once in
// the call. The other calls, addVertex among them, never reach the log and pay nothing for it.
#pragma once

#include <exception>
#include <new>
#include <utility>

#include "host_failure.h"
#include "host_text.h"

namespace sceneapi {

// One line on the standard error stream: "sceneapi_wrapper: <function>: <what>".
void report_failure(const char* function, const char* what) noexcept;

// report_failure(), and the failure kept for getErrorText; a file's failure is also logged with
// its path and the system's reason, as the host is told it.
void report_and_keep(const char* function, const std::exception& failure) noexcept;
void report_and_keep(const char* function, const char* what) noexcept;

// The failure text of an exception that is no std::exception.
constexpr const char* kUnknownFailure = "unknown exception";

// The barrier itself: what the body returns, or, when it throws, what `on_failure` makes of the
// failure text.
template <typename Result, typename Body, typename OnFailure>
Result barrier(Body&& body, OnFailure&& on_failure) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception& e) {
        return on_failure(e.what());
    } catch (...) {
        return on_failure(kUnknownFailure);
    }
}

template <typename Result, typename Body>
Result guarded(const char* function, Result on_failure, Body&& body) noexcept {
    return barrier<Result>(std::forward<Body>(body), [&](const char* what) {
        report_failure(function, what);
        return on_failure;
    });
}

template <typename Body>
void guarded(const char* function, Body&& body) noexcept {
    barrier<void>(std::forward<Body>(body),
                  [&](const char* what) { report_failure(function, what); });
}

// guarded(), for a call whose failure the host may ask for (getErrorText).
template <typename Result, typename Body>
Result guarded_keeping(const char* function, Result on_failure, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception& e) {
        report_and_keep(function, e);
    } catch (...) {
        report_and_keep(function, kUnknownFailure);
    }
    return on_failure;
}

template <typename Body>
void guarded_keeping(const char* function, Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& e) {
        report_and_keep(function, e);
    } catch (...) {
        report_and_keep(function, kUnknownFailure);
    }
}

// For an exported function that hands its failure text to the host: an exception of any kind gives
// -1 with its text in the host's buffer (and kept for getErrorText), so the host never reads
// what the buffer held before.
template <typename Body>
int with_failure_text(char* buffer, int size, Body&& body) noexcept {
    return barrier<int>(std::forward<Body>(body), [&](const char* what) {
        copy_failure_text(what, buffer, size);
        keep_failure(what);
        return -1;
    });
}

}  // namespace sceneapi
