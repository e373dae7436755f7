# sceneapi_replay reports the first difference and a malformed line with its line number, exits
# non-zero, and replays nothing after the line.
include(${CMAKE_CURRENT_LIST_DIR}/../../../tests/scene_scripts.cmake)
require_defined(REPLAY LIBRARY_NAME OUT_DIR)
file(REMOVE_RECURSE ${OUT_DIR})
file(MAKE_DIRECTORY ${OUT_DIR})

set(open_a [=[{"call":"openFile","path":"a.rds","up":1,"scale":1,"camera":null,"file_id":0,"result":0}]=])
set(open_b [=[{"call":"openFile","path":"b.rds","up":1,"scale":1,"camera":null,"file_id":0,"result":0}]=])
set(begin [=[{"call":"beginTriangleObject","name":"m"}]=])

# expect(NAME EXIT STDERR_PART LINE...): the trace of those lines gives that exit status and a
# report holding that text, and the scene b.rds of a later line is never written.
function(expect name status part)
    string(REPLACE ";" "\n" text "${ARGN}")
    file(WRITE ${OUT_DIR}/${name}.jsonl "${text}\n")
    file(REMOVE ${OUT_DIR}/a.rds ${OUT_DIR}/b.rds)
    execute_process(COMMAND ${REPLAY_EMULATOR} ${REPLAY} ${name}.jsonl
                    WORKING_DIRECTORY ${OUT_DIR} RESULT_VARIABLE rc ERROR_VARIABLE report)
    string(FIND "${report}" "${part}" at)
    if(NOT rc EQUAL status OR at EQUAL -1)
        message(FATAL_ERROR "${name}: exit ${rc} and \"${report}\"; expected ${status} and \"${part}\"")
    endif()
    if(EXISTS ${OUT_DIR}/b.rds)
        message(FATAL_ERROR "${name}: a line after the report was replayed")
    endif()
endfunction()

expect(same 0 "" "${open_a}" "${begin}"
    [=[{"call":"endTriangleObject","id_in":0,"id":1,"place":true}]=] [=[{"call":"closeFile"}]=])
expect(id 1 "id.jsonl:3: endTriangleObject: id 1, recorded 5" "${open_a}" "${begin}"
    [=[{"call":"endTriangleObject","id_in":0,"id":5,"place":true}]=] "${open_b}")
expect(result 1 "result.jsonl:1: openFile: result 0, recorded -1"
    [=[{"call":"openFile","path":"a.rds","up":1,"scale":1,"camera":null,"file_id":0,"result":-1}]=]
    "${open_b}")
expect(version 1 "version.jsonl:1: getVersion: buffer4 \"1.9\", recorded \"2.0\""
    [=[{"call":"getVersion","buffer4":"2.0"}]=] "${open_b}")
expect(cut 2 "cut.jsonl:2: malformed line: not a JSON line" "${open_a}"
    [=[{"call":"addVertex","x":1,"y":]=] "${open_b}")
expect(unknown 2 "unknown.jsonl:1: malformed line: unknown function \"addVertices\""
    [=[{"call":"addVertices","x":1}]=] "${open_b}")
expect(wrong_type 2 "wrong_type.jsonl:2: malformed line: setMaterial: \"n\": expected an integer"
    "${open_a}" [=[{"call":"setMaterial","n":"1"}]=] "${open_b}")
expect(huge_count 2 "huge_count.jsonl:1: malformed line: addFrameDeformable: \"vertices\": 3 values where \"nv\" says 1000000000"
    [=[{"call":"addFrameDeformable","frame":0,"vertices":[1,2,3],"nv":1000000000,"triangles":null,"nt":0,"normals":null,"nn":0,"normal_indices":null,"nni":0,"uvs":null,"nuv":0,"uv_indices":null,"nuvi":0,"material":0,"flags":0}]=]
    "${open_b}")
expect(freed 2 "freed.jsonl:1: malformed line: freeMemory: \"text\": line 7 handed out no text"
    [=[{"call":"freeMemory","text":7}]=] "${open_b}")

# Format 2: the first line names the format; a call that hands something back is followed by the
# line of what it handed back. The largest finite values replay as themselves.
set(format [=[{"trace_format":"2.0","library":"11.3.0","platform":"linux-x86_64"}]=])
set(open2_a [=[{"call":"openFile","path":"a.rds","up":1,"scale":1,"camera":null,"file_id":0}]=]
    [=[{"returned":"openFile","result":0}]=])
expect(largest 0 "" "${format}" ${open2_a} [=[{"call":"beginNURBSObject","name":"n"}]=]
    [=[{"call":"addUKnot","k":-1.7976931348623157e308}]=]
    [=[{"call":"addUKnot","k":1.7976931348623157e+308}]=]
    [=[{"call":"addControlPoint","x":-1.7976931348623157e+308,"y":3.4028235e+38,"z":-3.4028235e+38,"w":1}]=]
    [=[{"call":"addUV","u":3.4028235e+38,"v":-3.4028235e+38}]=] [=[{"call":"closeFile"}]=])
expect(newer 2 "newer.jsonl:1: malformed line: the trace is of format 3, newer than"
    [=[{"trace_format":"3.0","library":"12.0.0","platform":"linux-x86_64"}]=] "${open_b}")
expect(ends_inside 0 "ends_inside.jsonl:4: note: the trace ends inside endTriangleObject"
    "${format}" ${open2_a} [=[{"call":"endTriangleObject","id":0,"place":true}]=])
expect(returned_id 1 "returned_id.jsonl:6: endTriangleObject: id 1, recorded 4" "${format}"
    ${open2_a} "${begin}" [=[{"call":"endTriangleObject","id":0,"place":true}]=]
    [=[{"returned":"endTriangleObject","id":4}]=] "${open_b}")

# The command line: --help and --version on the standard output with exit 0; a usage error exits
# 2, as a malformed line does; a trace that cannot be read and a library that cannot be loaded
# exit 3, apart from a difference (1).
function(expect_run name status stream part)
    file(REMOVE ${OUT_DIR}/a.rds)
    execute_process(COMMAND ${REPLAY_EMULATOR} ${REPLAY} ${ARGN} WORKING_DIRECTORY ${OUT_DIR}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(FIND "${${stream}}" "${part}" at)
    if(NOT rc EQUAL status OR at EQUAL -1)
        message(FATAL_ERROR "${name}: exit ${rc}, out \"${out}\", err \"${err}\"; expected "
                            "${status} and \"${part}\" in ${stream}")
    endif()
endfunction()
expect_run(help 0 out "usage: sceneapi_replay TRACE" --help)
expect_run(help_exit_statuses 0 out "2  a malformed line (nothing after it is replayed), or a usage error" --help)
expect_run(version 0 out "sceneapi_replay 11." --version)
expect_run(unknown_option 2 err "usage:" same.jsonl --frobnicate)
expect_run(no_trace 2 err "usage:")
expect_run(unreadable_trace 3 err "cannot read" no-such-trace.jsonl)
expect_run(no_library 3 err "no-such-library" same.jsonl --library no-such-library.so)
# A relative --library is the file from the current folder (on Windows made absolute first, so
# that the library's own folder is searched for what it loads).
expect_run(relative_library 0 err "" same.jsonl --library ../../${LIBRARY_NAME})
