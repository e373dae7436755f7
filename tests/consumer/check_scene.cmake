# Runs a host program that writes a scene and compares the scene with EXPECTED (by default the
# small scene of small_scene.h, small_scene.rdscene beside this file), apart from the banner's
# build time stamp.
#   cmake [-DEMULATOR=wine] -DPROGRAM=host -DSCENE=out.rdscene [-DARGUMENTS=...] [-DEXPECTED=file]
#         -P check_scene.cmake
# The program is given ARGUMENTS, or else SCENE, on its command line.
if(NOT DEFINED ARGUMENTS)
    set(ARGUMENTS ${SCENE})
endif()
if(NOT DEFINED EXPECTED)
    set(EXPECTED ${CMAKE_CURRENT_LIST_DIR}/small_scene.rdscene)
endif()
file(REMOVE ${SCENE})
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGUMENTS} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} failed: ${status}")
endif()
if(NOT EXISTS ${SCENE})
    message(FATAL_ERROR "${PROGRAM} wrote no ${SCENE}")
endif()
file(READ ${SCENE} written)
file(READ ${EXPECTED} expected)
set(banner "#print \"RayDeck SceneApi oo [^\"\n]*\"")
string(REGEX REPLACE "${banner}" "#print banner" written "${written}")
string(REGEX REPLACE "${banner}" "#print banner" expected "${expected}")
if(NOT written STREQUAL expected)
    message(FATAL_ERROR "${SCENE} differs from ${EXPECTED}")
endif()
message(STATUS "${SCENE}: the scene of ${EXPECTED}")
