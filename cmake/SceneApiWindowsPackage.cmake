# The Windows package, sceneapi_wrapper-<version>-win64.zip (tools/package-windows, or cpack in a
# Windows build): the licence, the DLL with its debug information beside it (a PDB when built by
# clang and lld, as tools/package-windows does; else DWARF in a file that the DLL names by
# .gnu_debuglink), the header, the MinGW import library, an import library for Microsoft's linker
# made from a .def of the exports, the CMake and pkg-config files and a
# README for hosts in C, C++ and .NET; sceneapi_replay.exe (installed with the tools) and the
# document of the call trace that it replays.

# The .def of the exported functions, from the linker's list of them: the host functions, then
# after a comment line the library's extensions. On 64-bit Windows the __stdcall names carry no
# decoration.
file(STRINGS ${PROJECT_SOURCE_DIR}/plugins/solidworks/sceneapi_wrapper/exports.map export_lines
    REGEX "^[ \t]*([A-Za-z_][A-Za-z0-9_]*;|/\\* extension \\*/)[ \t]*$")
set(def_text "LIBRARY sceneapi_wrapper.dll\nEXPORTS\n")
foreach(line IN LISTS export_lines)
    if(line MATCHES "extension")
        string(APPEND def_text "; extension, beside the 60 host functions\n")
        continue()
    endif()
    string(REGEX REPLACE "[ \t;]" "" name "${line}")
    string(APPEND def_text "    ${name}\n")
endforeach()
set(SCENEAPI_DEF_FILE ${PROJECT_BINARY_DIR}/sceneapi_wrapper.def)
file(CONFIGURE OUTPUT ${SCENEAPI_DEF_FILE} CONTENT "${def_text}" @ONLY)
install(FILES ${SCENEAPI_DEF_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)

# Microsoft's linker (and lld-link) takes sceneapi_wrapper.lib; llvm-dlltool writes it from the .def.
find_program(SCENEAPI_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14
    PATHS /usr/lib/llvm-14/bin NO_CMAKE_FIND_ROOT_PATH)
if(SCENEAPI_LLVM_DLLTOOL)
    set(msvc_import_library ${PROJECT_BINARY_DIR}/sceneapi_wrapper.lib)
    add_custom_command(OUTPUT ${msvc_import_library}
        COMMAND ${SCENEAPI_LLVM_DLLTOOL} -m i386:x86-64 -d ${SCENEAPI_DEF_FILE} -l ${msvc_import_library}
        DEPENDS ${SCENEAPI_DEF_FILE}
        COMMENT "Import library for Microsoft's linker")
    add_custom_target(sceneapi_wrapper_msvc_import_library ALL DEPENDS ${msvc_import_library})
    install(FILES ${msvc_import_library} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
else()
    message(WARNING "llvm-dlltool not found: the package has no import library for Microsoft's linker")
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang and lld (cmake/clang-mingw-w64-x86_64.cmake): the debug information is CodeView in
    # sceneapi_wrapper.pdb, which the DLL's debug directory names with its GUID and age.
    # The DLL names the file alone, not the build's path: debuggers look beside the DLL and in
    # their symbol paths. The DWARF that the static C and C++ runtimes bring is stripped on install.
    set(pdb ${PROJECT_BINARY_DIR}/sceneapi_wrapper.pdb)
    # Ninja links in the build's top folder: there the PDB is named relative to it, so that the
    # linker's command line in the PDB does not name the build's folder either.
    set(pdb_option ${pdb})
    if(CMAKE_GENERATOR MATCHES "Ninja" AND PROJECT_BINARY_DIR STREQUAL CMAKE_BINARY_DIR)
        set(pdb_option sceneapi_wrapper.pdb)
    endif()
    # The folder the linker makes relative paths absolute against (the objects', and the sources'
    # that the compiler named by their path in the tree), in place of the build's.
    target_link_options(sceneapi_wrapper PRIVATE -Wl,--pdb=${pdb_option}
        -Wl,-Xlink=-pdbaltpath:%_PDB% -Wl,-Xlink=-pdbsourcepath:/sceneapi_wrapper)
    # The build's folders stay out of it, as out of the DLL (SceneApiHardening.cmake maps the
    # sources' paths): the toolchain leaves the compiler's command line out (its -I, -isystem and
    # compilation folders), and the linker names the PDB by its file name alone.
    if(NOT CMAKE_CXX_FLAGS MATCHES "-gno-codeview-command-line")
        message(WARNING "${CMAKE_CXX_COMPILER} keeps its command line in the PDB: use clang 16 or later")
    endif()
    install(FILES ${pdb} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
    install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --strip-debug
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:sceneapi_wrapper>\"
        COMMAND_ERROR_IS_FATAL ANY)" COMPONENT runtime)
else()
    # GCC writes DWARF only: the installed DLL loses it to sceneapi_wrapper.dll.debug beside it.
    install(CODE "
        set(dll \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:sceneapi_wrapper>\")
        execute_process(COMMAND ${CMAKE_OBJCOPY} --only-keep-debug \${dll} \${dll}.debug COMMAND_ERROR_IS_FATAL ANY)
        execute_process(COMMAND ${CMAKE_OBJCOPY} --strip-all \${dll} COMMAND_ERROR_IS_FATAL ANY)
        execute_process(COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=\${dll}.debug \${dll}
            COMMAND_ERROR_IS_FATAL ANY)
    " COMPONENT runtime)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt DESTINATION . COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/docs/tracing.md DESTINATION docs COMPONENT runtime)
# The .NET binding's sources, for projects that compile it in; the NuGet package has it built.
install(FILES ${PROJECT_SOURCE_DIR}/bindings/dotnet/SceneApi.cs ${PROJECT_SOURCE_DIR}/bindings/dotnet/Scene.cs
    ${PROJECT_SOURCE_DIR}/bindings/dotnet/NullableAttributes.cs DESTINATION dotnet COMPONENT dev)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME sceneapi_wrapper)
set(CPACK_PACKAGE_VENDOR "sceneapi_wrapper")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME sceneapi_wrapper-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
