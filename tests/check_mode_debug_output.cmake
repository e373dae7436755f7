# Windows under Wine: the check mode's messages and a call's failure reach the debugger's output
# (OutputDebugStringW), which Wine's "seh" channel shows as it dispatches them.
include(${CMAKE_CURRENT_LIST_DIR}/scene_scripts.cmake)
require_defined(EMULATOR PROGRAM)
execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEDEBUG=warn+seh ${EMULATOR} ${PROGRAM}
                        "--gtest_filter=Misuses/CheckMode.*/group_not_open:OpenFile.UnopenableFileReturnsMinusOneAndKeepsTheOpenScene"
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE wine)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the tests failed (exit ${rc})")
endif()
foreach(expected
        "OutputDebugStringA \"sceneapi_wrapper: check: endGroup #2: no group is open\\n\""
        "OutputDebugStringA \"sceneapi_wrapper: openFile: could not open file: ")
    string(FIND "${wine}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "not in the debugger's output: ${expected}")
    endif()
endforeach()
message(STATUS "the debugger's output has the check message and the failure")
