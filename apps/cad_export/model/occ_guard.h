// Runs OpenCASCADE work so that none of its failures reaches the caller as a crash: its exceptions
// (Standard_Failure is no std::exception) and, in code built with OCC_CONVERT_SIGNALS, the signals
// that its handlers (OSD::SetSignal) turn into exceptions.
#pragma once

#include <Standard_ErrorHandler.hxx>
#include <Standard_Failure.hxx>
#include <Standard_OutOfMemory.hxx>

#include <exception>
#include <new>
#include <optional>
#include <string>

namespace cad {

// Once per process: OpenCASCADE's signal handlers (floating-point traps stay off), and its
// messages kept off the standard output, which may carry the scene.
void prepare_occ_runtime();

// OpenCASCADE allocates in some destructors, whose exceptions end the process through
// std::terminate: when that exception says out of memory, the process says so, removes its
// temporary file and exits with status instead of aborting.
void end_on_uncaught_out_of_memory(int status);

// The text of an OpenCASCADE failure: its message, else its type name.
std::string failure_text(const Standard_Failure& failure);

// The reason of work that ran out of memory, whichever exception said so.
constexpr const char* kOutOfMemory = "out of memory";

// Calls work(); true when it returned normally, else false with the reason in error.
template <class Work>
bool occ_guarded(std::string& error, Work&& work) {
    try {
        OCC_CATCH_SIGNALS
        work();
        return true;
    } catch (const Standard_OutOfMemory&) {
        error = kOutOfMemory;
    } catch (const Standard_Failure& failure) {
        error = failure_text(failure);
    } catch (const std::bad_alloc&) {
        error = kOutOfMemory;
    } catch (const std::exception& e) {
        error = e.what();
    }
    return false;
}

// Runs work that OpenCASCADE's failures may escape: empty when it returned, else what ended it,
// as said to the user.
template <class Work>
std::optional<std::string> escaped_failure(Work&& work) {
    try {
        work();
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::string(kOutOfMemory);
    } catch (const Standard_OutOfMemory&) {
        return std::string(kOutOfMemory);
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (const Standard_Failure& failure) {  // no std::exception
        return "OpenCASCADE failed: " + failure_text(failure);
    }
}

}  // namespace cad
