# Each seed of the host-call fuzzer is run through the library with its calls recorded, then the
# trace is replayed in another folder: every scene it wrote must come out the same bytes, apart
# from the banner's time stamp.
include(${CMAKE_CURRENT_LIST_DIR}/scene_scripts.cmake)
require_defined(RECORDER REPLAY SEEDS OUT_DIR)
file(REMOVE_RECURSE ${OUT_DIR})
# Every corpus of the fuzzers serves: read as host calls, the other targets' seeds are odd calls
# with odd values (NaN, unpaired surrogates, null pointers, counts below zero).
file(GLOB seeds ${SEEDS}/*/*)
if(NOT seeds)
    message(FATAL_ERROR "no seeds in ${SEEDS}")
endif()
# No registry: findResourcePath gives the same bare name in both runs.
set(no_registry RAYDECK_REGISTRY=/nonexistent/registry.reg)
foreach(seed IN LISTS seeds)
    file(RELATIVE_PATH name ${SEEDS} ${seed})
    set(recorded ${OUT_DIR}/${name}/recorded)
    set(replayed ${OUT_DIR}/${name}/replayed)
    file(MAKE_DIRECTORY ${recorded} ${replayed})
    execute_process(COMMAND ${CMAKE_COMMAND} -E env SCENEAPI_TRACE=trace.jsonl ${no_registry}
                            ${RECORDER} ${seed}
                    WORKING_DIRECTORY ${recorded} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${name}: recording failed (exit ${rc})")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${no_registry} ${REPLAY} ${recorded}/trace.jsonl
                    WORKING_DIRECTORY ${replayed} RESULT_VARIABLE rc OUTPUT_QUIET
                    ERROR_VARIABLE replay_errors)
    if(NOT rc EQUAL 0)
        string(REGEX MATCH "[^\n]*trace.jsonl:[0-9]+:[^\n]*" first "${replay_errors}")
        message(FATAL_ERROR "${name}: replay failed (exit ${rc}): ${first}")
    endif()
    file(GLOB scenes RELATIVE ${recorded} ${recorded}/scene-*.rds)
    file(GLOB again RELATIVE ${replayed} ${replayed}/scene-*.rds)
    list(LENGTH scenes n)
    list(LENGTH again m)
    if(NOT n EQUAL m)
        message(FATAL_ERROR "${name}: ${n} scenes recorded, ${m} replayed")
    endif()
    foreach(scene IN LISTS scenes)
        file(SIZE ${recorded}/${scene} size)
        if(size EQUAL 0)
            execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                ${recorded}/${scene} ${replayed}/${scene} RESULT_VARIABLE differ)
        else()
            unstamped_scene(${recorded}/${scene} a)
            unstamped_scene(${replayed}/${scene} b)
            set(differ 0)
            if(NOT a STREQUAL b)
                set(differ 1)
            endif()
        endif()
        if(differ)
            message(FATAL_ERROR "${name}: ${scene} differs after the replay (files in ${OUT_DIR})")
        endif()
    endforeach()
    message(STATUS "${name}: ${n} scenes replayed identically")
endforeach()
