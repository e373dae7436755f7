// A dependency of the test library needs_dep, built twice under one file name: once beside
// needs_dep, once in a folder that stands for the host's current folder.
extern "C" __declspec(dllexport) const char* kivtest_dep_origin() { return KIVTEST_DEP_ORIGIN; }
