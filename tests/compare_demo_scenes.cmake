# Fails unless the demo scene written by the Windows build (run through EMULATOR) and the one written
# by a Linux build (NATIVE_DEMO) are the same bytes, apart from the build time stamp in the banner.
include(${CMAKE_CURRENT_LIST_DIR}/scene_scripts.cmake)
require_defined(EMULATOR WINDOWS_DEMO NATIVE_DEMO OUT_DIR)
if(NOT EXISTS ${NATIVE_DEMO})
    message(FATAL_ERROR "no Linux demo at ${NATIVE_DEMO}")
endif()
file(MAKE_DIRECTORY ${OUT_DIR})

# Each demo writes a file name relative to its working folder, which both systems read alike.
function(write_scene name)
    file(REMOVE ${OUT_DIR}/${name})
    execute_process(COMMAND ${ARGN} ${name} WORKING_DIRECTORY ${OUT_DIR} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT EXISTS ${OUT_DIR}/${name})
        message(FATAL_ERROR "${ARGN} did not write ${name} (exit ${rc})")
    endif()
endfunction()
write_scene(windows.rdscene ${EMULATOR} ${WINDOWS_DEMO})
write_scene(linux.rdscene ${NATIVE_DEMO})

foreach(system windows linux)
    unstamped_scene(${OUT_DIR}/${system}.rdscene scene)
    file(WRITE ${OUT_DIR}/${system}.unstamped "${scene}")
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
    ${OUT_DIR}/windows.unstamped ${OUT_DIR}/linux.unstamped RESULT_VARIABLE differ)
if(differ)
    execute_process(COMMAND diff -u ${OUT_DIR}/linux.unstamped ${OUT_DIR}/windows.unstamped)
    message(FATAL_ERROR "the Windows and Linux demo scenes differ (files in ${OUT_DIR})")
endif()
file(SIZE ${OUT_DIR}/windows.rdscene size)
message(STATUS "demo scenes identical apart from the banner time stamp (${size} bytes)")
