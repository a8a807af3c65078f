# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the posix
# thread model: g++-mingw-w64-x86-64-posix).
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# Programs are linked statically, so a .exe needs no DLL beyond Windows' own.
# When Wine is installed it is the emulator CMake and CTest run Windows
# programs with.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELLMARK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELLMARK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELLMARK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELLMARK_MINGW_TRIPLE}-windres)

# Libraries and packages come from the cross prefix (and from any prefix a
# caller adds, such as a GoogleTest built with this toolchain); programs run
# on the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${VELLMARK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(VELLMARK_WINE NAMES wine64 wine)
if(VELLMARK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELLMARK_WINE})
endif()
