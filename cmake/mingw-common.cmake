# Shared part of the MinGW-w64 toolchain files. The caller sets MINGW_TRIPLE.
set(CMAKE_SYSTEM_NAME Windows)

foreach(tool gcc-posix g++-posix windres)
    find_program(MINGW_${tool} ${MINGW_TRIPLE}-${tool})
    if(NOT MINGW_${tool})
        message(FATAL_ERROR "${MINGW_TRIPLE}-${tool} not found: run scripts/install-prereqs.sh as root")
    endif()
endforeach()

set(CMAKE_C_COMPILER ${MINGW_gcc-posix})
set(CMAKE_CXX_COMPILER ${MINGW_g++-posix})
set(CMAKE_RC_COMPILER ${MINGW_windres})
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
