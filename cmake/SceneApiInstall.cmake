# cmake --install: the library, its public header, a CMake package and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS sceneapi_wrapper EXPORT sceneapi_wrapperTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/plugins/solidworks/sceneapi_wrapper/include/sceneapi_wrapper.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT sceneapi_wrapperTargets NAMESPACE sceneapi_wrapper::
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/sceneapi_wrapper)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/sceneapi_wrapperConfig.cmake.in
    "@PACKAGE_INIT@\ninclude(\"\${CMAKE_CURRENT_LIST_DIR}/sceneapi_wrapperTargets.cmake\")\n")
configure_package_config_file(${CMAKE_CURRENT_BINARY_DIR}/sceneapi_wrapperConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/sceneapi_wrapperConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/sceneapi_wrapper)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/sceneapi_wrapperConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/sceneapi_wrapperConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/sceneapi_wrapperConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/sceneapi_wrapper)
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
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/sceneapi_wrapper.pc DESTINATION ${pc_dir})

if(WIN32 AND PROJECT_IS_TOP_LEVEL)
    include(${CMAKE_CURRENT_LIST_DIR}/SceneApiWindowsPackage.cmake)
endif()
