# The check mode only reports: the demo and every seed of the fuzzers, run as host calls, write the
# same scenes with SCENEAPI_CHECK=1 as without. The demo and the host-call fuzzer's seeds, careful
# hosts, give no check message.
include(${CMAKE_CURRENT_LIST_DIR}/scene_scripts.cmake)
require_defined(OUT_DIR)
file(REMOVE_RECURSE ${OUT_DIR})
set(no_registry RAYDECK_REGISTRY=/nonexistent/registry.reg)

# Runs the command in OUT_DIR/<name>/off and OUT_DIR/<name>/on; fails unless every file it wrote
# there matching GLOB is the same apart from the banner's time stamp. CHECKS_VAR gets the
# messages of the checked run.
function(same_scenes name glob checks_var)
    foreach(mode off on)
        set(dir ${OUT_DIR}/${name}/${mode})
        file(MAKE_DIRECTORY ${dir})
        set(check 0)
        set(trace "")
        if(mode STREQUAL "on")
            set(check 1)
            if(DEFINED REPLAY)
                set(trace SCENEAPI_TRACE=trace.jsonl)
            endif()
        endif()
        execute_process(COMMAND ${CMAKE_COMMAND} -E env SCENEAPI_CHECK=${check} ${trace}
                                ${no_registry} ${ARGN}
                        WORKING_DIRECTORY ${dir} RESULT_VARIABLE rc OUTPUT_QUIET
                        ERROR_VARIABLE errors)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "${name}: the run with SCENEAPI_CHECK=${check} failed (exit ${rc})")
        endif()
    endforeach()
    string(REGEX MATCHALL "sceneapi_wrapper: check: [^\n]*" checks "${errors}")
    # The trace of the checked run, its check lines among the calls, replays the same calls, with
    # the checks on in the library that the replay loads and unloads.
    if(DEFINED REPLAY AND EXISTS ${OUT_DIR}/${name}/on/trace.jsonl)
        file(MAKE_DIRECTORY ${OUT_DIR}/${name}/replayed)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env SCENEAPI_CHECK=1 ${no_registry}
                                ${REPLAY_EMULATOR} ${REPLAY}
                                ${OUT_DIR}/${name}/on/trace.jsonl
                        WORKING_DIRECTORY ${OUT_DIR}/${name}/replayed RESULT_VARIABLE rc
                        OUTPUT_QUIET ERROR_VARIABLE replay_errors)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "${name}: the replay of the checked run failed (exit ${rc}): "
                                "${replay_errors}")
        endif()
    endif()
    set(${checks_var} "${checks}" PARENT_SCOPE)
    file(GLOB scenes RELATIVE ${OUT_DIR}/${name}/off ${OUT_DIR}/${name}/off/${glob})
    file(GLOB again RELATIVE ${OUT_DIR}/${name}/on ${OUT_DIR}/${name}/on/${glob})
    if(NOT scenes STREQUAL again)
        message(FATAL_ERROR "${name}: scenes without checks: ${scenes}; with checks: ${again}")
    endif()
    foreach(scene IN LISTS scenes)
        file(READ ${OUT_DIR}/${name}/off/${scene} a HEX)
        file(READ ${OUT_DIR}/${name}/on/${scene} b HEX)
        if(NOT a STREQUAL b)
            unstamped_scene(${OUT_DIR}/${name}/off/${scene} a)
            unstamped_scene(${OUT_DIR}/${name}/on/${scene} b)
            if(NOT a STREQUAL b)
                message(FATAL_ERROR "${name}: ${scene} differs with checks on (files in ${OUT_DIR})")
            endif()
        endif()
    endforeach()
endfunction()

if(DEFINED DEMO)
    same_scenes(demo "*.rdscene" checks ${DEMO_EMULATOR} ${DEMO} demo.rdscene)
    if(checks)
        message(FATAL_ERROR "the demo gave check messages:\n${checks}")
    endif()
    message(STATUS "demo: the same scene with checks on, no check message")
endif()

if(DEFINED RECORDER)
    require_defined(SEEDS)
    file(GLOB seeds ${SEEDS}/*/*)
    if(NOT seeds)
        message(FATAL_ERROR "no seeds in ${SEEDS}")
    endif()
    foreach(seed IN LISTS seeds)
        file(RELATIVE_PATH name ${SEEDS} ${seed})
        same_scenes(${name} "scene-*.rds" checks ${RECORDER} ${seed})
        list(LENGTH checks n)
        # The host-call fuzzer's seeds are well-formed call sequences.
        if(n GREATER 0 AND name MATCHES "^host_calls_fuzzer/")
            message(FATAL_ERROR "${name}: check messages for well-formed calls:\n${checks}")
        endif()
        message(STATUS "${name}: the same scenes with checks on; ${n} check messages")
    endforeach()
endif()
