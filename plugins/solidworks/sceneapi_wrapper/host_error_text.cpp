// getErrorText: why the calling thread's last open, close or connection failed.
#include "host_failure.h"
#include "sceneapi_wrapper.h"

// Not traced: it changes no scene, and a replay elsewhere could not give the same paths and
// reasons back.
SCENEAPI_EXTENSION(int) getErrorText(char* buffer, int size) {
    return sceneapi::copy_kept_failure(buffer, size);
}
