// closeFile, disconnect, getVersion, setProgress, freeMemory.
#include <cstdlib>
#include <cstring>

#include "host_guard.h"
#include "host_state.h"
#include "host_text.h"
#include "sceneapi_wrapper.h"

using namespace sceneapi;

SCENEAPI_FN(void) closeFile(void) {
    guarded("closeFile", [] { close_scene("closeFile"); });
}

SCENEAPI_FN(void) disconnect(void) {
    guarded("disconnect", [] { close_scene("disconnect"); });
}

SCENEAPI_FN(void) getVersion(char* buffer4) {
    if (buffer4) std::memcpy(buffer4, "1.9", 4);
}

SCENEAPI_FN(void) setProgress(const kiv_wchar* name, float fraction) {
    guarded("setProgress", [&] {
        if (kiv::kivSceneapi_oo* fe = front_end()) fe->progress(host_text(name), fraction);
    });
}

// Texts handed to the host are allocated with std::malloc.
SCENEAPI_FN(void) freeMemory(char* text) { std::free(text); }
