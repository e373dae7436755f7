# tool_output_file: how the tools write a file they make (a scene, a report, a picture, a glTF):
# under a temporary name beside it and renamed once complete, links followed, devices and pipes
# written in place, never over a file the tool reads, every failed write with the system's reason.
# The tools that use it are built for Linux only, as is this.
if(NOT (CMAKE_CROSSCOMPILING OR WIN32))
    add_library(tool_output_file STATIC
        ${CMAKE_CURRENT_LIST_DIR}/output_file_posix.cpp
        ${CMAKE_CURRENT_LIST_DIR}/descriptor_stream_posix.cpp)
    target_include_directories(tool_output_file PUBLIC ${CMAKE_CURRENT_LIST_DIR})
endif()
