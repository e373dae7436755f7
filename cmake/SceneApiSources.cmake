# Library sources are found by folder so that each area adds files without touching a shared list.
# Platform seams come in pairs, *_posix.cpp and *_win32.cpp; only the one for the target is built.
file(GLOB SCENEAPI_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/importers/sceneapi/dev/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/plugins/solidworks/sceneapi_wrapper/*.cpp)
if(WIN32)
    list(FILTER SCENEAPI_SOURCES EXCLUDE REGEX "_posix\\.cpp$")
    set(SCENEAPI_PLATFORM_LIBS "")
else()
    list(FILTER SCENEAPI_SOURCES EXCLUDE REGEX "_win32\\.cpp$")
    set(SCENEAPI_PLATFORM_LIBS ${CMAKE_DL_LIBS})
endif()
