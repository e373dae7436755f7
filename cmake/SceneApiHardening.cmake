# Hardening of every binary of the build (GCC and Clang): stack protection everywhere, checked C
# library calls (_FORTIFY_SOURCE=2) in optimised builds without sanitizers (it needs optimisation
# and would only duplicate what the sanitizers check), full RELRO with immediate binding for ELF,
# and sources named by their path in the tree instead of where the tree was built (__FILE__ in the
# log macro, and the debug information).
# MinGW links its stack protector from libssp; the build's -static takes its archive, so the DLL
# keeps importing from Windows' own DLLs only.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
endif()

add_compile_options(-fstack-protector-strong)
add_link_options(-fstack-protector-strong)

if(NOT SCENEAPI_SANITIZE AND NOT SCENEAPI_FUZZ)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                        $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()

# The source folder as the compiler may see it: absolute, and relative to the build folder (where a
# compiler cache such as ccache with a base folder rewrites the paths). Debug builds keep the
# paths, so that a debugger finds the sources from any folder.
set(sceneapi_prefix_maps -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
file(RELATIVE_PATH sceneapi_source_from_build ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
string(REGEX REPLACE "/$" "" sceneapi_source_from_build "${sceneapi_source_from_build}")
if(sceneapi_source_from_build)
    list(APPEND sceneapi_prefix_maps -ffile-prefix-map=${sceneapi_source_from_build}/=)
endif()
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${sceneapi_prefix_maps}>")

if(NOT WIN32 AND NOT APPLE)
    add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
