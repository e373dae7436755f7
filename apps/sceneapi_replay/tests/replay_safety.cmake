# A trace is outside input (users attach traces to reports): sceneapi_replay writes its scenes only
# into the current folder unless --out says otherwise, never over a file there unless asked, never
# records into the trace it reads, and shows the trace's texts with their control characters
# escaped.
include(${CMAKE_CURRENT_LIST_DIR}/../../../tests/scene_scripts.cmake)
require_defined(REPLAY OUT_DIR)
file(REMOVE_RECURSE ${OUT_DIR})
file(MAKE_DIRECTORY ${OUT_DIR}/home ${OUT_DIR}/work)
set(work ${OUT_DIR}/work)

# replay(NAME LINE...): replays the trace of those lines from the work folder, with the options
# of REPLAY_OPTIONS; sets rc, out and err.
function(replay name)
    string(REPLACE ";" "\n" text "${ARGN}")
    file(WRITE ${work}/${name}.jsonl "${text}\n")
    execute_process(COMMAND ${REPLAY_EMULATOR} ${REPLAY} ${name}.jsonl ${REPLAY_OPTIONS}
                    WORKING_DIRECTORY ${work} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                    ERROR_VARIABLE err)
    set(rc "${rc}" PARENT_SCOPE)
    set(out "${out}" PARENT_SCOPE)
    set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_status name status)
    if(NOT rc EQUAL status)
        message(FATAL_ERROR "${name}: exit ${rc}, expected ${status}: ${err}")
    endif()
endfunction()

function(expect_text name text part)
    string(FIND "${text}" "${part}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${name}: \"${part}\" not in \"${text}\"")
    endif()
endfunction()

function(open_line out_var path)
    set(${out_var} "{\"call\":\"openFile\",\"path\":\"${path}\",\"up\":1,\"scale\":1,\"camera\":\"$(id)\",\"file_id\":0,\"result\":0}" PARENT_SCOPE)
endfunction()
set(close [=[{"call":"closeFile"}]=])

# A recorded absolute path lands in the current folder under its file name made a scene's name,
# with a note.
file(WRITE ${OUT_DIR}/home/.bashrc "keep me\n")
if(NOT CMAKE_HOST_WIN32 AND NOT REPLAY_EMULATOR)
    open_line(open_home "${OUT_DIR}/home/.bashrc")
    replay(absolute "${open_home}" "${close}")
    expect_status(absolute 0)
    file(READ ${OUT_DIR}/home/.bashrc kept)
    if(NOT kept STREQUAL "keep me\n")
        message(FATAL_ERROR "absolute: the recorded path was written over")
    endif()
    if(NOT EXISTS ${work}/bashrc.rdscene OR EXISTS ${work}/.bashrc)
        message(FATAL_ERROR "absolute: the scene is not in the current folder as bashrc.rdscene")
    endif()
    expect_text(absolute "${err}" "note: absolute.jsonl:1: openFile: the scene")
    expect_text(absolute "${err}" "is written to \"bashrc.rdscene\"")
endif()

# A path recorded on Windows: its file name only, not a file named after the whole path.
open_line(open_windows [=[C:\\Users\\u\\Gear.rdscene]=])
replay(windows "${open_windows}" "${close}")
expect_status(windows 0)
if(NOT EXISTS ${work}/Gear.rdscene)
    file(GLOB made RELATIVE ${work} ${work}/*)
    message(FATAL_ERROR "windows: no Gear.rdscene in the current folder (${made})")
endif()
expect_text(windows "${err}" "is written to \"Gear.rdscene\"")

# An existing file is not written over without --overwrite; nothing is replayed after the refusal.
file(WRITE ${work}/Gear.rdscene "an earlier scene\n")
open_line(open_bare "Gear.rdscene")
open_line(open_other "other.rdscene")
replay(exists "${open_bare}" "${close}" "${open_other}")
expect_status(exists 3)
expect_text(exists "${err}" "\"Gear.rdscene\" exists")
file(READ ${work}/Gear.rdscene kept)
if(NOT kept STREQUAL "an earlier scene\n" OR EXISTS ${work}/other.rdscene)
    message(FATAL_ERROR "exists: the existing scene was written over or the replay went on")
endif()
set(REPLAY_OPTIONS --overwrite)
replay(overwrite "${open_bare}" "${close}")
expect_status(overwrite 0)
file(READ ${work}/Gear.rdscene written)
expect_text(overwrite "${written}" "version 9")
set(REPLAY_OPTIONS)

# A recorded path with no file name is refused.
open_line(open_folder "/tmp/..")
replay(no_name "${open_folder}")
expect_status(no_name 3)
expect_text(no_name "${err}" "no file name")

# SCENEAPI_TRACE naming the trace being replayed: the trace stays as it was.
open_line(open_t "t.rdscene")
set(trace_text "${open_t}\n{\"call\":\"beginGroup\",\"name\":\"g\"}\n{\"call\":\"endGroup\"}\n${close}\n")
file(WRITE ${work}/self.jsonl "${trace_text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env SCENEAPI_TRACE=self.jsonl
                        ${REPLAY_EMULATOR} ${REPLAY} self.jsonl --out self.rdscene
                WORKING_DIRECTORY ${work} RESULT_VARIABLE rc ERROR_VARIABLE err)
expect_status(self 0)
file(READ ${work}/self.jsonl after)
if(NOT after STREQUAL trace_text)
    message(FATAL_ERROR "self: the replay recorded into the trace it read:\n${after}")
endif()

# Control characters of a trace's text are escaped in the report, never sent to the terminal.
string(ASCII 27 esc)
string(ASCII 7 bel)
replay(escapes [=[{"call":"add\u001b[31mred\u0007"}]=])
expect_status(escapes 2)
expect_text(escapes "${err}" [=[unknown function "add\u001b[31mred\u0007"]=])
string(FIND "${err}" "${esc}" raw_esc)
string(FIND "${err}" "${bel}" raw_bel)
if(NOT raw_esc EQUAL -1 OR NOT raw_bel EQUAL -1)
    message(FATAL_ERROR "escapes: a control character reached the report: ${err}")
endif()
