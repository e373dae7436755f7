# Traces of format 1 (no first line naming the format; one line a call, written when it returned)
# still replay: the demo's, recorded by the library of that format, gives the scene the demo
# writes today, and one of odd values (unpaired surrogates, NaN bits, a null identifier, a freed
# text) replays with every result the same.
include(${CMAKE_CURRENT_LIST_DIR}/scene_scripts.cmake)
require_defined(DEMO REPLAY TRACES OUT_DIR)
file(REMOVE_RECURSE ${OUT_DIR})
file(MAKE_DIRECTORY ${OUT_DIR})
set(no_registry RAYDECK_REGISTRY=/nonexistent/registry.reg)

execute_process(COMMAND ${DEMO_EMULATOR} ${DEMO} today.rdscene
                WORKING_DIRECTORY ${OUT_DIR} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the demo failed (exit ${rc})")
endif()
foreach(trace demo special)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${no_registry}
                            ${REPLAY_EMULATOR} ${REPLAY} ${TRACES}/format1_${trace}.jsonl
                            --out ${trace}.rdscene
                    WORKING_DIRECTORY ${OUT_DIR} RESULT_VARIABLE rc ERROR_VARIABLE report)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "format1_${trace}.jsonl: the replay failed (exit ${rc}): ${report}")
    endif()
endforeach()
unstamped_scene(${OUT_DIR}/today.rdscene today)
unstamped_scene(${OUT_DIR}/demo.rdscene replayed)
if(NOT today STREQUAL replayed)
    message(FATAL_ERROR "the format 1 trace of the demo gives another scene (files in ${OUT_DIR})")
endif()
