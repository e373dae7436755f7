# add_scene_check(NAME <test> SCENE <file> COMMAND <program> <args>... [LABELS <label>...]
#                 [ENVIRONMENT <var=value>...])
# A test that runs the command, which writes the scene file, and then `sceneapi_inspect check`
# on it: the test passes only when both succeed (the check finds nothing).
set(SCENEAPI_SCENE_CHECK_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/scene_check.cmake)
function(add_scene_check)
    cmake_parse_arguments(ARG "" "NAME;SCENE" "COMMAND;LABELS;ENVIRONMENT" ${ARGN})
    string(REPLACE ";" "|" producer "${ARG_COMMAND}")
    add_test(NAME ${ARG_NAME}
        COMMAND ${CMAKE_COMMAND} "-DPRODUCER=${producer}" -DSCENE=${ARG_SCENE}
                -DINSPECT=$<TARGET_FILE:sceneapi_inspect> -P ${SCENEAPI_SCENE_CHECK_SCRIPT})
    set_tests_properties(${ARG_NAME} PROPERTIES LABELS "${ARG_LABELS}")
    if(ARG_ENVIRONMENT)
        set_tests_properties(${ARG_NAME} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
endfunction()
