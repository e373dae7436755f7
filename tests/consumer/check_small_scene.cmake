# Runs a host program that writes the small scene (small_scene.h) and compares the scene with
# small_scene.rdscene beside this file, apart from the banner's build time stamp.
#   cmake [-DEMULATOR=wine] -DPROGRAM=host -DSCENE=out.rdscene [-DARGUMENT=...] -P check_small_scene.cmake
# The program is given ARGUMENT, or else SCENE, as the path to write.
if(NOT DEFINED ARGUMENT)
    set(ARGUMENT ${SCENE})
endif()
file(REMOVE ${SCENE})
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGUMENT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} failed: ${status}")
endif()
if(NOT EXISTS ${SCENE})
    message(FATAL_ERROR "${PROGRAM} wrote no ${SCENE}")
endif()
file(READ ${SCENE} written)
file(READ ${CMAKE_CURRENT_LIST_DIR}/small_scene.rdscene expected)
set(banner "#print \"RayDeck SceneApi oo [^\"\n]*\"")
string(REGEX REPLACE "${banner}" "#print banner" written "${written}")
string(REGEX REPLACE "${banner}" "#print banner" expected "${expected}")
if(NOT written STREQUAL expected)
    message(FATAL_ERROR "${SCENE} differs from small_scene.rdscene")
endif()
message(STATUS "${SCENE}: the small scene")
