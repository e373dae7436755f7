# Fails when a source in one of the folders LAYER_DIRS (separated by commas) includes an
# operating-system header: such calls belong in the system layer's *_posix.cpp files.
string(REPLACE "," ";" layer_dirs "${LAYER_DIRS}")
set(system_header
    "#include <(unistd|fcntl|poll|signal|dlfcn|pthread|termios|dirent|pwd|grp|spawn)\\.h>|#include <sys/")
set(found "")
foreach(dir ${layer_dirs})
    file(GLOB sources ${dir}/*.cpp ${dir}/*.h)
    foreach(source ${sources})
        file(STRINGS ${source} lines REGEX "${system_header}")
        foreach(line ${lines})
            string(APPEND found "\n  ${source}: ${line}")
        endforeach()
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "operating-system headers outside the system layer:${found}")
endif()
