# Records the demo's calls (SCENEAPI_TRACE), replays the trace with sceneapi_replay --out, and
# fails unless the two scenes are the same bytes apart from the banner's time stamp. The demo and
# the replay may run through emulators of their own: a Linux trace replayed by the Windows build.
include(${CMAKE_CURRENT_LIST_DIR}/scene_scripts.cmake)
require_defined(DEMO REPLAY OUT_DIR)
file(REMOVE_RECURSE ${OUT_DIR})
file(MAKE_DIRECTORY ${OUT_DIR})

execute_process(COMMAND ${CMAKE_COMMAND} -E env SCENEAPI_TRACE=demo.jsonl
                        ${DEMO_EMULATOR} ${DEMO} recorded.rdscene
                WORKING_DIRECTORY ${OUT_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT EXISTS ${OUT_DIR}/demo.jsonl)
    message(FATAL_ERROR "the demo did not record its calls (exit ${rc})")
endif()
execute_process(COMMAND ${REPLAY_EMULATOR} ${REPLAY} demo.jsonl --out replayed.rdscene
                WORKING_DIRECTORY ${OUT_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the replay failed (exit ${rc})")
endif()
unstamped_scene(${OUT_DIR}/recorded.rdscene recorded)
unstamped_scene(${OUT_DIR}/replayed.rdscene replayed)
if(NOT recorded STREQUAL replayed)
    file(WRITE ${OUT_DIR}/recorded.unstamped "${recorded}")
    file(WRITE ${OUT_DIR}/replayed.unstamped "${replayed}")
    execute_process(COMMAND diff -u ${OUT_DIR}/recorded.unstamped ${OUT_DIR}/replayed.unstamped)
    message(FATAL_ERROR "the replayed scene differs from the recorded one (files in ${OUT_DIR})")
endif()
file(SIZE ${OUT_DIR}/demo.jsonl size)
message(STATUS "replayed scene identical apart from the time stamp; the trace has ${size} bytes")
