/*
 * Sets up OpenCASCADE for the process and decides what an uncaught exception does. on_terminate
 * reads the status that end_on_uncaught_out_of_memory stores, and leaves through end_run_now so
 * that the temporary file is removed.
 */
#include "occ_guard.h"

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <OSD.hxx>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "interrupts.h"

namespace cad {

void prepare_occ_runtime() {
    static std::once_flag once;
    std::call_once(once, [] {
        OSD::SetSignal(false);
        Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    });
}

namespace {

int g_out_of_memory_status = 1;

[[noreturn]] void on_terminate() {
    bool out_of_memory = false;
    if (const std::exception_ptr failure = std::current_exception()) {
        // Rethrowing is how the type of the current exception is found; the catch-all keeps any
        // other type from leaving this handler.
        try {
            std::rethrow_exception(failure);
        } catch (const Standard_OutOfMemory&) {
            out_of_memory = true;
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
        } catch (...) {
        }
    }
    if (!out_of_memory) std::abort();  // as without this handler
    std::fputs(
        "cad_export: out of memory (inside OpenCASCADE, where it cannot be caught); the "
        "scene was not finished\n",
        stderr);
    end_run_now(g_out_of_memory_status);
}

}  // namespace

void end_on_uncaught_out_of_memory(int status) {
    g_out_of_memory_status = status;
    std::set_terminate(on_terminate);
}

std::string failure_text(const Standard_Failure& failure) {
    const char* message = failure.GetMessageString();
    std::string text = failure.DynamicType()->Name();
    // Gives "Standard_DomainError: bad range", or the type name alone when the message is null or
    // empty.
    if (message != nullptr && *message != '\0') text += std::string(": ") + message;
    return text;
}

}  // namespace cad
