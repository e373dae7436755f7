# The reference for add-in developers: Doxygen's HTML pages of the public header, one section per
# function family, made with the build into <build>/reference/html. Any Doxygen warning fails the
# build; the test reference_docs makes the pages afresh, so that CI fails on a warning too.
find_program(SCENEAPI_DOXYGEN NAMES doxygen)
set(SCENEAPI_REFERENCE_OUTPUT ${PROJECT_BINARY_DIR}/reference)
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${SCENEAPI_REFERENCE_OUTPUT}/Doxyfile @ONLY)
if(SCENEAPI_DOXYGEN)
    set(reference_stamp ${SCENEAPI_REFERENCE_OUTPUT}/reference.stamp)
    add_custom_command(OUTPUT ${reference_stamp}
        COMMAND ${SCENEAPI_DOXYGEN} ${SCENEAPI_REFERENCE_OUTPUT}/Doxyfile
        COMMAND ${CMAKE_COMMAND} -E touch ${reference_stamp}
        DEPENDS ${PROJECT_SOURCE_DIR}/plugins/solidworks/sceneapi_wrapper/include/sceneapi_wrapper.h
                ${PROJECT_SOURCE_DIR}/docs/Doxyfile.in
        WORKING_DIRECTORY ${SCENEAPI_REFERENCE_OUTPUT}
        COMMENT "Reference of sceneapi_wrapper.h (Doxygen)")
    add_custom_target(sceneapi_reference ALL DEPENDS ${reference_stamp})
else()
    message(WARNING "doxygen not found (tools/setup-debian installs it): the reference is not made")
endif()
