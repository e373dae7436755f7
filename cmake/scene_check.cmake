# Runs a command that writes a scene, then `sceneapi_inspect check` on that scene; fails when
# either fails. Called by add_scene_check (SceneCheck.cmake) with:
#   -DPRODUCER=<command|args> (the arguments separated by |) -DSCENE=<scene file> -DINSPECT=<sceneapi_inspect>
string(REPLACE "|" ";" PRODUCER "${PRODUCER}")
file(REMOVE ${SCENE})
execute_process(COMMAND ${PRODUCER} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PRODUCER} failed (${status}):\n${out}${err}")
endif()
execute_process(COMMAND ${INSPECT} check ${SCENE} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "sceneapi_inspect check refused ${SCENE}")
endif()
