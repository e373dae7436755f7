#include "occ_guard.h"

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <OSD.hxx>

#include <mutex>

namespace cad {

void prepare_occ_runtime() {
    static std::once_flag once;
    std::call_once(once, [] {
        OSD::SetSignal(false);
        Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    });
}

std::string failure_text(const Standard_Failure& failure) {
    const char* message = failure.GetMessageString();
    std::string text = failure.DynamicType()->Name();
    if (message != nullptr && *message != '\0') text += std::string(": ") + message;
    return text;
}

}  // namespace cad
