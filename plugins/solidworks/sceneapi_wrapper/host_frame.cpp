// closeFile, disconnect, getVersion, setProgress, freeMemory.
#include <cstdlib>
#include <cstring>

#include "host_guard.h"
#include "host_state.h"
#include "host_text.h"
#include "host_trace.h"
#include "kivlog.h"
#include "sceneapi_wrapper.h"

using namespace sceneapi;

SCENEAPI_FN(void) closeFile(void) {
    SCENEAPI_TRACE(closeFile, ());
    guarded_keeping("closeFile", [] {
        const kiv::LogOperation log_operation;
        close_scene("closeFile");
    });
}

SCENEAPI_FN(void) disconnect(void) {
    SCENEAPI_TRACE(disconnect, ());
    guarded_keeping("disconnect", [] {
        const kiv::LogOperation log_operation;
        close_scene("disconnect");
    });
}

SCENEAPI_FN(void) getVersion(char* buffer4) {
    auto trace = SCENEAPI_TRACE_STEP(getVersion, (buffer4));
    // Four bytes are the three characters plus the closing zero, so the buffer needs room for
    // four.
    if (buffer4) std::memcpy(buffer4, "1.9", 4);
}

SCENEAPI_FN(void) setProgress(const kiv_wchar* name, float fraction) {
    SCENEAPI_TRACE(setProgress, (name, fraction));
    guarded("setProgress", [&] {
        // Without a front end the progress report is dropped.
        if (kiv::kivSceneapi_oo* fe = front_end()) fe->progress(host_text(name), fraction);
    });
}

// Texts handed to the host are allocated with std::malloc.
SCENEAPI_FN(void) freeMemory(char* text) {
    SCENEAPI_TRACE(freeMemory, (text));
    std::free(text);
}
