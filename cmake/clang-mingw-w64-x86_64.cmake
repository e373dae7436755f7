# Cross build of the 64-bit Windows DLL for the Windows package with clang and lld, which write the
# debug information as a PDB (CodeView), the form Visual Studio and WinDbg read. The C and C++
# runtimes are those of Debian's MinGW-w64 GCC (posix threads), as in mingw-w64-x86_64.cmake;
# clang does not find that GCC's C++ headers and libraries by itself, so they are named here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SCENEAPI_MINGW_TRIPLE x86_64-w64-mingw32)
# clang 16 and later can leave the compiler's command line, with the build's folders in it, out of
# the PDB (-gno-codeview-command-line); an older clang still builds the package.
find_program(SCENEAPI_CLANG NAMES clang-16 clang REQUIRED)
string(REPLACE "clang" "clang++" SCENEAPI_CLANGXX "${SCENEAPI_CLANG}")
set(CMAKE_C_COMPILER ${SCENEAPI_CLANG})
set(CMAKE_CXX_COMPILER ${SCENEAPI_CLANGXX})
set(CMAKE_C_COMPILER_TARGET ${SCENEAPI_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${SCENEAPI_MINGW_TRIPLE})
set(CMAKE_RC_COMPILER ${SCENEAPI_MINGW_TRIPLE}-windres)
set(CMAKE_OBJCOPY ${SCENEAPI_MINGW_TRIPLE}-objcopy CACHE FILEPATH "")

file(GLOB SCENEAPI_MINGW_GCC_DIR LIST_DIRECTORIES true /usr/lib/gcc/${SCENEAPI_MINGW_TRIPLE}/*-posix)
if(NOT SCENEAPI_MINGW_GCC_DIR)
    message(FATAL_ERROR "MinGW-w64 GCC with posix threads not found: run tools/setup-debian")
endif()
list(GET SCENEAPI_MINGW_GCC_DIR 0 SCENEAPI_MINGW_GCC_DIR)
# GCC's C++ headers, which clang does not find for this target by itself.
set(cxx_headers ${SCENEAPI_MINGW_GCC_DIR}/include/c++)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
    ${cxx_headers} ${cxx_headers}/${SCENEAPI_MINGW_TRIPLE} ${cxx_headers}/backward)
string(APPEND CMAKE_C_FLAGS_INIT " -gcodeview")
string(APPEND CMAKE_CXX_FLAGS_INIT " -gcodeview")
if(SCENEAPI_CLANG MATCHES "clang-(1[6-9]|[2-9][0-9])$")
    string(APPEND CMAKE_C_FLAGS_INIT " -gno-codeview-command-line")
    string(APPEND CMAKE_CXX_FLAGS_INIT " -gno-codeview-command-line")
endif()
# CMake passes the compile flags to the link too, where clang finds -gcodeview unused. The posix
# libstdc++ needs winpthread, which GCC's driver adds by itself and clang's does not.
# The lld of the same LLVM, which knows the directives that clang writes.
get_filename_component(sceneapi_llvm_bin "${SCENEAPI_CLANG}" REALPATH)
get_filename_component(sceneapi_llvm_bin "${sceneapi_llvm_bin}" DIRECTORY)
set(sceneapi_lld -fuse-ld=lld)
if(EXISTS ${sceneapi_llvm_bin}/ld.lld)
    set(sceneapi_lld "-fuse-ld=lld --ld-path=${sceneapi_llvm_bin}/ld.lld")
endif()
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "${sceneapi_lld} -L${SCENEAPI_MINGW_GCC_DIR} -Wno-unused-command-line-argument")
endforeach()
set(CMAKE_C_STANDARD_LIBRARIES "-lpthread" CACHE STRING "")
set(CMAKE_CXX_STANDARD_LIBRARIES "-lpthread" CACHE STRING "")

set(CMAKE_FIND_ROOT_PATH /usr/${SCENEAPI_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
