# A host that calls the library from a global destructor after the library's statics are gone:
# the call is recorded after what came before it, and nothing is lost or read after its end.
include(${CMAKE_CURRENT_LIST_DIR}/scene_scripts.cmake)
require_defined(HOST LIBRARY OUT_DIR)
file(REMOVE_RECURSE ${OUT_DIR})
file(MAKE_DIRECTORY ${OUT_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -E env SCENEAPI_TRACE=t.jsonl ${HOST} ${LIBRARY}
                WORKING_DIRECTORY ${OUT_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "late getVersion: 1.9\n")
    message(FATAL_ERROR "the host failed (exit ${rc}): ${out}${err}")
endif()
# After the line of the trace's format: the host's calls, the late one last.
set(version [=[{"call":"getVersion","buffer4":""}
{"returned":"getVersion","buffer4":"1.9"}]=])
set(expected "${version}\n{\"call\":\"endGroup\"}\n${version}\n${version}\n")
file(READ ${OUT_DIR}/t.jsonl trace)
string(FIND "${trace}" "\n" first_end)
math(EXPR calls_start "${first_end} + 1")
string(SUBSTRING "${trace}" ${calls_start} -1 calls)
if(NOT trace MATCHES "^{\"trace_format\":" OR NOT calls STREQUAL expected)
    message(FATAL_ERROR "the trace is\n${trace}\nnot its format's line and\n${expected}")
endif()
