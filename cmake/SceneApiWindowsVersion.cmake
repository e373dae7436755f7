# The Windows DLL carries a VERSIONINFO resource (version, product, description, licence), compiled
# by the resource compiler of the toolchain (windres for MinGW-w64).
enable_language(RC)
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(SCENEAPI_RC_FILEFLAGS VS_FF_DEBUG)
else()
    set(SCENEAPI_RC_FILEFLAGS 0)
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in
    ${PROJECT_BINARY_DIR}/sceneapi_wrapper_version.rc @ONLY)
target_sources(sceneapi_wrapper PRIVATE ${PROJECT_BINARY_DIR}/sceneapi_wrapper_version.rc)
