# cmake --install: the library, its public header, a CMake package and a pkg-config file, in two
# components: `runtime` (the shared library, the tools of apps/ and their manual pages, the
# licence) and `dev` (the header, the link-time library name, the CMake and pkg-config files).
#   cmake --install build --component runtime
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS sceneapi_wrapper EXPORT sceneapi_wrapperTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/plugins/solidworks/sceneapi_wrapper/include/sceneapi_wrapper.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(EXPORT sceneapi_wrapperTargets NAMESPACE sceneapi_wrapper::
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/sceneapi_wrapper COMPONENT dev)
# The package has no components: asking for any fails, as find_package's callers expect.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/sceneapi_wrapperConfig.cmake.in
    "@PACKAGE_INIT@\ninclude(\"\${CMAKE_CURRENT_LIST_DIR}/sceneapi_wrapperTargets.cmake\")\n"
    "check_required_components(sceneapi_wrapper)\n"
    "if(NOT sceneapi_wrapper_FOUND)\n"
    "    set(sceneapi_wrapper_NOT_FOUND_MESSAGE\n"
    "        \"sceneapi_wrapper has no components; asked for: \${sceneapi_wrapper_FIND_COMPONENTS}\")\n"
    "endif()\n")
configure_package_config_file(${CMAKE_CURRENT_BINARY_DIR}/sceneapi_wrapperConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/sceneapi_wrapperConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/sceneapi_wrapper)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/sceneapi_wrapperConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/sceneapi_wrapperConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/sceneapi_wrapperConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/sceneapi_wrapper COMPONENT dev)
# The pkg-config file finds the prefix from its own place (pkg-config's pcfiledir), so that an
# installed tree can move. Folders given as absolute paths stay as given.
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${pc_dir}")
    set(SCENEAPI_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
    file(RELATIVE_PATH pc_to_prefix /prefix/${pc_dir} /prefix)
    string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
    set(SCENEAPI_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
endif()
foreach(kind LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
        set(SCENEAPI_PC_${kind} "${CMAKE_INSTALL_${kind}}")
    else()
        set(SCENEAPI_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
    endif()
endforeach()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/sceneapi_wrapper.pc.in
    ${CMAKE_CURRENT_BINARY_DIR}/sceneapi_wrapper.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/sceneapi_wrapper.pc DESTINATION ${pc_dir} COMPONENT dev)

if(WIN32 AND PROJECT_IS_TOP_LEVEL)
    include(${CMAKE_CURRENT_LIST_DIR}/SceneApiWindowsPackage.cmake)
elseif(PROJECT_IS_TOP_LEVEL)
    # The Debian packages (debian/, tools/package-debian) take the licence from debian/copyright.
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
endif()
