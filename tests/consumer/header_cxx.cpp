// The public header in C++: it compiles warning-free under -pedantic and its functions link and
// answer.
#include "sceneapi_wrapper.h"

#include <cstring>

int main() {
    char version[4] = {};
    getVersion(version);
    return std::strcmp(version, "1.9") == 0 ? 0 : 1;
}
