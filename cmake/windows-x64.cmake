# Cross-compiling for 64-bit Windows with Debian's mingw-w64 compilers: the
# -posix ones, whose libstdc++ has std::thread (the -win32 ones have none).
# The libraries built for Windows (tools/build_windows_deps.sh) are found under
# KORVEL_WINDOWS_DEPS (a variable or the environment), beside mingw's own root.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(target x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${target}-gcc-posix)
set(CMAKE_CXX_COMPILER ${target}-g++-posix)
set(CMAKE_RC_COMPILER ${target}-windres)
if(NOT KORVEL_WINDOWS_DEPS)
  set(KORVEL_WINDOWS_DEPS "$ENV{KORVEL_WINDOWS_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${target} ${KORVEL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Checks that run what they built (and CTest) run it under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
