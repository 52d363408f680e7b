# The libraries of the POSIX build (Debian's packages, tools/setup.sh), the
# programs' installed layout and what only this build has: the install, the
# benchmarks, the fuzzer. Included by the top CMakeLists.txt.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(ADPLUG REQUIRED IMPORTED_TARGET adplug)
pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET libavcodec libavformat libavutil libswresample)
find_package(Threads REQUIRED)
find_package(X11 REQUIRED)
find_package(ZLIB REQUIRED)
# One name a library, the same on every system.
add_library(intro_png INTERFACE)
target_link_libraries(intro_png INTERFACE PkgConfig::SPNG)
add_library(intro_sdl INTERFACE)
target_link_libraries(intro_sdl INTERFACE PkgConfig::SDL2)
add_library(intro_fm_cores INTERFACE)
target_link_libraries(intro_fm_cores INTERFACE PkgConfig::ADPLUG)
add_library(intro_zlib INTERFACE)
target_link_libraries(intro_zlib INTERFACE ZLIB::ZLIB)
add_library(intro_av INTERFACE)
target_link_libraries(intro_av INTERFACE PkgConfig::LIBAV)
add_library(intro_desktop INTERFACE)
target_link_libraries(intro_desktop INTERFACE X11::X11)

# Where an install puts the show, under its prefix, as Debian does for games
# and demos; the installed program finds its data folder from its own place.
set(INTRO_INSTALL_PROGRAMS games CACHE STRING "the installed programs' folder, under the prefix")
set(INTRO_INSTALL_DATA share/games/korvel CACHE STRING "the installed song's folder, under the prefix")
option(INTRO_INSTALL_LICENSES "install the copyright texts into share/doc/korvel (a Debian package brings its own)" ON)
set(INTRO_PROGRAMS intro intro_gated)

macro(intro_system_programs)
  include(install.cmake)
  add_subdirectory(bench)
  add_subdirectory(fuzz)
endmacro()
