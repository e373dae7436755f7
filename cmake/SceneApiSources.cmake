# The library is built in layers, one object library per folder, each linking only the layers
# below it; an include that goes against the direction then finds no header and fails to compile.
# Sources are found by folder so that a file joins its layer without touching a shared list.
# Platform seams come in pairs, *_posix.cpp and *_win32.cpp; only the one for the target is built.
function(sceneapi_add_layer target folder)
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
    if(WIN32)
        list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
    else()
        list(FILTER sources EXCLUDE REGEX "_win32\\.cpp$")
    endif()
    add_library(${target} OBJECT ${sources})
endfunction()

if(WIN32)
    # iphlpapi: the owners of the loopback listeners that a live scene may be sent to.
    set(SCENEAPI_PLATFORM_LIBS iphlpapi)
else()
    set(SCENEAPI_PLATFORM_LIBS ${CMAKE_DL_LIBS})
endif()
