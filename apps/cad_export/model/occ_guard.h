// Runs OpenCASCADE work so that none of its failures reaches the caller as a crash: its exceptions
// (Standard_Failure is no std::exception) and, in code built with OCC_CONVERT_SIGNALS, the signals
// that its handlers (OSD::SetSignal) turn into exceptions.
#pragma once

#include <Standard_ErrorHandler.hxx>
#include <Standard_Failure.hxx>

#include <exception>
#include <new>
#include <string>

namespace cad {

// Once per process: OpenCASCADE's signal handlers (floating-point traps stay off), and its
// messages kept off the standard output, which may carry the scene.
void prepare_occ_runtime();

// The text of an OpenCASCADE failure: its message, else its type name.
std::string failure_text(const Standard_Failure& failure);

// Calls work(); true when it returned normally, else false with the reason in error.
template <class Work>
bool occ_guarded(std::string& error, Work&& work) {
    try {
        OCC_CATCH_SIGNALS
        work();
        return true;
    } catch (const Standard_Failure& failure) {
        error = failure_text(failure);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    } catch (const std::exception& e) {
        error = e.what();
    }
    return false;
}

}  // namespace cad
