// A library that imports kivtest_dep.dll, as the live library imports the libraries beside it.
extern "C" __declspec(dllimport) const char* kivtest_dep_origin();

extern "C" __declspec(dllexport) const char* kivtest_loaded_dep_origin() {
    return kivtest_dep_origin();
}
