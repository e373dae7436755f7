#include "kivbuild_stamp.h"

// Kept in a file of its own so that only this file carries the time stamp.
const char* kiv::build_stamp() { return __TIMESTAMP__; }
