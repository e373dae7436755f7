# Helpers of the CMake scripts that run programs and compare the scenes they write.

# require_defined(VAR...): fails unless each variable was given (-DVAR=...).
function(require_defined)
    foreach(var IN LISTS ARGN)
        if(NOT DEFINED ${var})
            message(FATAL_ERROR "${var} is not set")
        endif()
    endforeach()
endfunction()

# unstamped_scene(FILE OUT_VAR): the scene text with the banner's build time stamp, which differs
# between builds, replaced by "(built)"; fails unless there is exactly one.
# The banner reads: #print "RayDeck SceneApi oo 11.3.0  (built <date and time>)".
function(unstamped_scene file out_var)
    set(stamp "\\(built [^)\n]*\\)")
    file(READ ${file} scene)
    string(REGEX MATCHALL "${stamp}" stamps "${scene}")
    list(LENGTH stamps n)
    if(NOT n EQUAL 1)
        message(FATAL_ERROR "${file} has ${n} banner time stamps, not one")
    endif()
    string(REGEX REPLACE "${stamp}" "(built)" scene "${scene}")
    set(${out_var} "${scene}" PARENT_SCOPE)
endfunction()
