# Cross-building for 64-bit Windows with Debian's mingw-w64 toolchain (the
# posix thread model, which std::thread and Qt need), as scripts/windows.sh
# does. NUMERATE_WINDOWS_PREFIXES lists the folders holding the libraries
# built for Windows (Qt, SQLite, GoogleTest); they are searched as if they
# were part of the target system, and nothing of the build machine's own
# libraries or headers is found.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)
set(CMAKE_AR ${MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

set(NUMERATE_WINDOWS_PREFIXES "" CACHE STRING "Folders of the libraries built for Windows")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NUMERATE_WINDOWS_PREFIXES)
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET} ${NUMERATE_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs and tests run under Wine when CMake or CTest runs them.
find_program(NUMERATE_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(NUMERATE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NUMERATE_WINE})
endif()
