# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 compilers, the
# posix-thread flavour (g++-mingw-w64-x86-64-posix): std::thread and
# std::mutex come with it, where the win32 flavour has neither.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# The tests run under wine (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LUMVEX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LUMVEX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LUMVEX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LUMVEX_MINGW_TRIPLET}-windres)

# Headers and libraries of the target only from the MinGW tree; programs
# (python3, wine) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${LUMVEX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(LUMVEX_WINE wine)
if(LUMVEX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LUMVEX_WINE})
endif()
