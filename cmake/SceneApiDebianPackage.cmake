# The Debian package, sceneapi-wrapper_<version>_<arch>.deb (tools/package-debian, which
# configures with the /usr prefix): both components in one package, its dependencies computed by
# dpkg-shlibdeps from the libraries that the library and the tools link, the licence as Debian
# keeps it (a machine-readable copyright file naming Apache-2.0, beside the full text).
set(copyright ${PROJECT_BINARY_DIR}/copyright)
file(WRITE ${copyright}
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: sceneapi-wrapper\n"
    "\n"
    "Files: *\n"
    "Copyright: the sceneapi_wrapper developers\n"
    "License: Apache-2.0\n"
    " On Debian systems the full text of the Apache License, Version 2.0 is in\n"
    " /usr/share/common-licenses/Apache-2.0, and beside this file as LICENSE.\n")
install(FILES ${copyright} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sceneapi-wrapper)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "sceneapi_wrapper")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "CAD host library that writes RayDeck scenes, with its tools")
# CPack puts the summary first; this is the rest of the description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
The library takes a CAD model call by call through 60 C functions and writes it
as a RayDeck scene text file, or streams it into a running RayDeck. cad_export
writes STEP, IGES and BREP files as scenes; sceneapi_replay replays a recorded
trace of a host's calls. The package also holds the C header, a CMake package
and a pkg-config file for hosts.
License: Apache-2.0")
set(CPACK_PACKAGE_CONTACT "sceneapi_wrapper developers <sceneapi-wrapper@invalid>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The library's own shlibs entry and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cmake, pkg-config")
set(CPACK_STRIP_FILES ON)
include(CPack)
