# Installs the programs of apps/ (component `runtime`) with a manual page each, made at build time
# by help2man from the built program's --help, so that the page follows the program's own text,
# and the sections --help has no place for (environment, files, examples, see also) from
# apps/<tool>/<tool>.h2m. help2man runs the program through a small wrapper that puts its help in
# GNU's form, which help2man reads: the usage lines as "Usage:" and "  or:" (the SYNOPSIS), the
# options heading as "Options:" and the exit statuses as a section of their own.
set(SCENEAPI_TOOLS)
foreach(tool cad_export sceneapi_inspect sceneapi_replay)
    if(TARGET ${tool})
        list(APPEND SCENEAPI_TOOLS ${tool})
    endif()
endforeach()
if(NOT SCENEAPI_TOOLS)
    return()
endif()
install(TARGETS ${SCENEAPI_TOOLS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
if(TARGET cad_export)
    # The JSON Schema of cad_export --report, for the programs that read the reports.
    install(FILES ${CAD_EXPORT_REPORT_SCHEMA} DESTINATION ${CMAKE_INSTALL_DATADIR}/sceneapi-wrapper
            COMPONENT runtime)
endif()
if(WIN32 AND CMAKE_OBJCOPY)
    # The Windows package ships the programs without their debug information.
    foreach(tool IN LISTS SCENEAPI_TOOLS)
        install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --strip-debug
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${tool}>\"
            COMMAND_ERROR_IS_FATAL ANY)" COMPONENT runtime)
    endforeach()
endif()

if(TARGET sceneapi_replayer AND NOT WIN32)
    # An installed sceneapi_replay finds the library in the installed tree's library folder, by
    # its path from the program's own folder (the tree can move). The lookup is compiled into the
    # replaying library that the program links.
    file(RELATIVE_PATH bin_to_lib /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
    target_compile_definitions(sceneapi_replayer PRIVATE
        SCENEAPI_REPLAY_INSTALLED_LIBRARY="${bin_to_lib}/libsceneapi_wrapper.so.${PROJECT_VERSION_MAJOR}")
endif()

if(CMAKE_CROSSCOMPILING OR WIN32)
    return()
endif()
# Bash completion: one file for the three programs, installed under each one's name, by which
# bash-completion finds it.
set(completion ${PROJECT_SOURCE_DIR}/apps/common/sceneapi_tools.bash)
set(tool_dirs)
foreach(tool IN LISTS SCENEAPI_TOOLS)
    install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME ${tool} COMPONENT runtime)
    list(APPEND tool_dirs $<TARGET_FILE_DIR:${tool}>)
endforeach()
if(SCENEAPI_BUILD_TESTS)
    add_test(NAME tool_completion
        COMMAND bash ${PROJECT_SOURCE_DIR}/tests/tool_completion_test.sh ${completion} ${tool_dirs})
    set_tests_properties(tool_completion PROPERTIES LABELS tools SKIP_RETURN_CODE 77)
    # Each program's --help against the option names its parser's sources define.
    file(GLOB cad_export_cli_sources ${PROJECT_SOURCE_DIR}/apps/cad_export/cli*.cpp
        ${PROJECT_SOURCE_DIR}/apps/cad_export/cli/*.cpp)
    set(sceneapi_inspect_cli_sources ${PROJECT_SOURCE_DIR}/apps/sceneapi_inspect/cli.cpp
        ${PROJECT_SOURCE_DIR}/apps/sceneapi_inspect/command_table.cpp)
    set(sceneapi_replay_cli_sources ${PROJECT_SOURCE_DIR}/apps/sceneapi_replay/replay_options.cpp)
    foreach(tool IN LISTS SCENEAPI_TOOLS)
        add_test(NAME help_names_every_option_${tool}
            COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${tool}>
                "-DSOURCES=${${tool}_cli_sources}"
                -P ${PROJECT_SOURCE_DIR}/tests/help_names_every_option.cmake)
        set_tests_properties(help_names_every_option_${tool} PROPERTIES LABELS tools)
    endforeach()
endif()
find_program(SCENEAPI_HELP2MAN help2man)
if(NOT SCENEAPI_HELP2MAN)
    message(STATUS "help2man not found: the tools are installed without manual pages")
    return()
endif()
set(cad_export_summary "write STEP, IGES and BREP files as RayDeck scenes")
set(sceneapi_inspect_summary "check RayDeck scenes, count their contents, convert them to glTF and draw previews")
set(sceneapi_replay_summary "replay a recorded trace of a host's calls through sceneapi_wrapper")
set(man_dir ${PROJECT_BINARY_DIR}/man)
set(pages)
foreach(tool IN LISTS SCENEAPI_TOOLS)
    # The wrapper carries the tool's name, which help2man puts in the page.
    set(wrapper ${man_dir}/wrap/${tool})
    file(GENERATE OUTPUT ${wrapper} CONTENT "#!/bin/sh
# help2man's view of ${tool}: its help in GNU's form, whatever its exit status.
\"$<TARGET_FILE:${tool}>\" \"$@\" 2>&1 | sed -e '1s/^usage: /Usage: /' \\
    -e 's/^       ${tool} /  or:  ${tool} /' -e 's/^[Oo]ptions.*:$/Options:/' \\
    -e 's/^[Ee]xit status:$/*Exit Status*/'
exit 0
"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    # Compressed, as man and Debian's packages keep them.
    set(page ${man_dir}/${tool}.1.gz)
    set(include ${PROJECT_SOURCE_DIR}/apps/${tool}/${tool}.h2m)
    add_custom_command(OUTPUT ${page}
        COMMAND ${SCENEAPI_HELP2MAN} --no-info --no-discard-stderr
            --version-string=${PROJECT_VERSION} --name=${${tool}_summary}
            --source=sceneapi_wrapper --include=${include} --output=${man_dir}/${tool}.1
            ${wrapper}
        COMMAND gzip -9nf ${man_dir}/${tool}.1
        DEPENDS ${tool} ${wrapper} ${include}
        COMMENT "Manual page of ${tool}" VERBATIM)
    list(APPEND pages ${page})
endforeach()
add_custom_target(sceneapi_manual_pages ALL DEPENDS ${pages})
if(SCENEAPI_BUILD_TESTS)
    # Each page against its program's --help, and with the sections a page has.
    set(cad_export_sections ENVIRONMENT FILES)
    set(sceneapi_replay_sections ENVIRONMENT FILES)
    foreach(tool IN LISTS SCENEAPI_TOOLS)
        add_test(NAME manual_page_${tool}
            COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${tool}> -DPAGE=${man_dir}/${tool}.1.gz
                "-DSECTIONS=${${tool}_sections}" -P ${PROJECT_SOURCE_DIR}/tests/manual_page.cmake)
        set_tests_properties(manual_page_${tool} PROPERTIES LABELS tools)
    endforeach()
endif()
install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
