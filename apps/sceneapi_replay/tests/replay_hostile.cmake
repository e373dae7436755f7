# sceneapi_replay against traces made to do harm and outputs that cannot be written: the replay
# never writes over what it reads, every scene it cannot write is exit status 3, a recorded file
# name never makes a hidden or unrelated file, and lines a recording left cut or a newer library
# added are met as the format says. Every case runs; the failures are listed together at the end.
cmake_policy(SET CMP0007 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/../../../tests/scene_scripts.cmake)
require_defined(REPLAY LIBRARY OUT_DIR)
file(REMOVE_RECURSE ${OUT_DIR})
set(work ${OUT_DIR}/work)
set(failures "")

set(head [=[{"trace_format":"2.1","library":"11.3.0","platform":"linux-x86_64"}]=])
set(close [=[{"call":"closeFile"}]=])
set(group [=[{"call":"beginGroup","name":"g"}]=] [=[{"call":"endGroup"}]=])
function(open_line out_var path)
    set(${out_var} "{\"call\":\"openFile\",\"path\":\"${path}\",\"up\":1,\"scale\":1,\"camera\":\"\",\"file_id\":0}\n{\"returned\":\"openFile\",\"result\":0}" PARENT_SCOPE)
endfunction()

# check(NAME STATUS [ERR text...] [NOERR text...] [MADE file...] [NOT_MADE file...]):
# the outcome of the last replay.
function(check name status)
    cmake_parse_arguments(PARSE_ARGV 2 c "" "" "ERR;NOERR;MADE;NOT_MADE")
    set(wrong "")
    if(NOT rc STREQUAL status)
        string(APPEND wrong " exit ${rc}, expected ${status};")
    endif()
    foreach(part IN LISTS c_ERR)
        string(FIND "${err}" "${part}" at)
        if(at EQUAL -1)
            string(APPEND wrong " no \"${part}\";")
        endif()
    endforeach()
    foreach(part IN LISTS c_NOERR)
        string(FIND "${err}" "${part}" at)
        if(NOT at EQUAL -1)
            string(APPEND wrong " \"${part}\" said;")
        endif()
    endforeach()
    foreach(file IN LISTS c_MADE)
        if(NOT EXISTS ${work}/${file})
            string(APPEND wrong " no ${file} made;")
        endif()
    endforeach()
    foreach(file IN LISTS c_NOT_MADE)
        if(EXISTS ${work}/${file} OR IS_SYMLINK ${work}/${file})
            string(APPEND wrong " ${file} made;")
        endif()
    endforeach()
    if(wrong)
        string(STRIP "${err}" shown)
        set(failures "${failures}\n${name}:${wrong}\n    ${shown}" PARENT_SCOPE)
    endif()
endfunction()

# replay(NAME TEXT ARG...): a fresh work folder holding the trace NAME.jsonl of that text, replayed
# there with those arguments; sets rc and err.
function(replay name text)
    file(REMOVE_RECURSE ${work})
    file(MAKE_DIRECTORY ${work})
    file(WRITE ${work}/${name}.jsonl "${text}")
    execute_process(COMMAND ${REPLAY_EMULATOR} ${REPLAY} ${name}.jsonl ${ARGN}
                    WORKING_DIRECTORY ${work} RESULT_VARIABLE rc ERROR_VARIABLE err)
    set(rc "${rc}" PARENT_SCOPE)
    set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_unchanged name file text)
    file(READ ${file} now)
    if(NOT now STREQUAL text)
        set(failures "${failures}\n${name}: ${file} was written over" PARENT_SCOPE)
    endif()
endfunction()

# ---- Hostile traces ----

# A recorded name that would be a hidden file or a file of another kind gets a scene's name.
foreach(case IN ITEMS
        "dot|/home/u/.bash_profile|bash_profile.rdscene|.bash_profile"
        "dots|..profile|profile.rdscene|..profile"
        "script|C:\\\\Users\\\\u\\\\run.sh|run.sh.rdscene|run.sh"
        "nothing_left|/tmp/...||...")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 name)
    list(GET case 1 recorded)
    list(GET case 2 safe)
    list(GET case 3 unsafe)
    open_line(open "${recorded}")
    replay(${name} "${head}\n${open}\n${close}\n")
    if(safe)
        check(${name} 0 ERR "is written to \"${safe}\"" MADE ${safe} NOT_MADE ${unsafe})
    else()
        check(${name} 3 ERR "no file name" NOT_MADE ${unsafe})
    endif()
endforeach()
# A scene's own name is kept, whatever the case of its extension.
open_line(open "/home/u/Gear.RDSCENE")
replay(scene_name "${head}\n${open}\n${close}\n")
check(scene_name 0 MADE Gear.RDSCENE)

# A recording cut mid-line by a full disk: the calls before the cut line are replayed.
open_line(open "cut.rdscene")
string(JOIN "\n" before ${head} ${open} ${group})
replay(cut "${before}\n{\"call\":\"beginTriangleObject\",\"name\":\"Bra")
check(cut 0 ERR "cut.jsonl:6: note: the trace ends in the middle of a line" MADE cut.rdscene)
if(EXISTS ${work}/cut.rdscene)
    file(READ ${work}/cut.rdscene scene)
    string(FIND "${scene}" "g" has_group)
    if(has_group EQUAL -1)
        set(failures "${failures}\ncut: the calls before the cut line are not in the scene")
    endif()
endif()
# A malformed line that is whole (it ends its line) is still malformed.
replay(whole_bad "${before}\n{\"call\":\"beginTriangleObject\",\"name\":\"Bra\n${close}\n")
check(whole_bad 2 ERR "whole_bad.jsonl:6: malformed line")

# The first line holds each member once, as on any line.
replay(twice "{\"trace_format\":\"2.1\",\"library\":\"11.3.0\",\"trace_format\":\"3.0\"}\n${close}\n")
check(twice 2 ERR "twice.jsonl:1: malformed line: \"trace_format\": given twice")
# A line kind of a newer minor version is skipped with a note; of a known version it is malformed.
set(newer [=[{"trace_format":"2.5","library":"12.0.0","platform":"linux-x86_64"}]=])
open_line(open "newer.rdscene")
replay(newer "${newer}\n${open}\n{\"note\":\"from a later library\"}\n${close}\n")
check(newer 0 ERR "newer.jsonl:4: note: a line of a kind unknown to this replay" MADE newer.rdscene)
replay(known "${head}\n${open}\n{\"note\":\"from a later library\"}\n${close}\n")
check(known 2 ERR "known.jsonl:4: malformed line")

# ---- Output places ----

open_line(open "scene.rdscene")
set(trace "${head}\n${open}\n${close}\n")
# --out naming the trace itself, or a second name of it.
replay(self "${trace}" --out self.jsonl)
check(self 3 ERR "is the trace")
expect_unchanged(self ${work}/self.jsonl "${trace}")
if(NOT CMAKE_HOST_WIN32 AND NOT REPLAY_EMULATOR)
    replay(linked "${trace}" --out link.rdscene)
    file(CREATE_LINK linked.jsonl ${work}/link.rdscene SYMBOLIC)
    execute_process(COMMAND ${REPLAY} linked.jsonl --out link.rdscene WORKING_DIRECTORY ${work}
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    check(linked 3 ERR "is the trace")
    expect_unchanged(linked ${work}/linked.jsonl "${trace}")
endif()
# Without --out, a recorded name that is the trace's, with --overwrite.
open_line(open_self "own.rdscene")
set(own_trace "${head}\n${open_self}\n${close}\n")
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
file(WRITE ${work}/own.rdscene "${own_trace}")
execute_process(COMMAND ${REPLAY_EMULATOR} ${REPLAY} own.rdscene --overwrite
                WORKING_DIRECTORY ${work} RESULT_VARIABLE rc ERROR_VARIABLE err)
check(own 3 ERR "is the trace")
expect_unchanged(own ${work}/own.rdscene "${own_trace}")

# --out naming the library it replays into (a copy, so that the build's stays whole).
replay(library "${trace}")
get_filename_component(library_name ${LIBRARY} NAME)
file(COPY ${LIBRARY} DESTINATION ${work})
file(SIZE ${work}/${library_name} library_size)
execute_process(COMMAND ${REPLAY_EMULATOR} ${REPLAY} library.jsonl --library ${library_name}
                        --out ${library_name}
                WORKING_DIRECTORY ${work} RESULT_VARIABLE rc ERROR_VARIABLE err)
check(library 3 ERR "is the library")
file(SIZE ${work}/${library_name} size_after)
if(NOT size_after EQUAL library_size)
    set(failures "${failures}\nlibrary: the library was written over (${size_after} bytes)")
endif()

# A scene that cannot be written is exit status 3.
if(NOT CMAKE_HOST_WIN32 AND NOT REPLAY_EMULATOR)
    replay(full "${trace}" --out /dev/full)
    check(full 3 ERR "the scene \"/dev/full\" is not written")
    # The scene closed at the end of the trace, when the library is unloaded.
    replay(full_at_end "${head}\n${open}\n" --out /dev/full)
    check(full_at_end 3 ERR "the scene \"/dev/full\" is not written")
endif()
# A folder that does not exist: the scene is not opened.
replay(no_folder "${trace}" --out missing/scene.rdscene)
check(no_folder 3 ERR "missing/scene.rdscene")

if(failures)
    message(FATAL_ERROR "${failures}")
endif()
