# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The posix thread model, because GoogleTest needs std::mutex. ctest runs
# the unit tests under Wine (Debian: wine, wine64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LADDER_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LADDER_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LADDER_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${LADDER_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LADDER_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe each, without the MinGW run-time DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(LADDER_WINE NAMES wine wine64)
if(LADDER_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LADDER_WINE})
endif()
