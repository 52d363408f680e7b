# The Windows build: cross-compiled with mingw-w64 (cmake/windows-x64.cmake, the
# preset "windows"), with SDL2, libspng, AdPlug's OPL cores and FFmpeg's
# libraries built for Windows by tools/build_windows_deps.sh into KORVEL_WINDOWS_DEPS; tools/build_windows.sh
# packs the zip. Included by the top CMakeLists.txt.
if(NOT KORVEL_WINDOWS_DEPS OR NOT EXISTS ${KORVEL_WINDOWS_DEPS}/lib)
  message(FATAL_ERROR "KORVEL_WINDOWS_DEPS is not a folder of the Windows libraries (tools/build_windows_deps.sh prints it)")
endif()
set(DEPS ${KORVEL_WINDOWS_DEPS})
# The native build's optimisation, without its debug information.
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -DNDEBUG")
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -DNDEBUG")
# Wide-character Windows calls; nothing of <windows.h> that clashes with std::min.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
# The C and C++ runtimes linked in: the programs need no DLLs but the libraries' own.
# binmode.o opens every file in binary mode, standard output too: no CRLF, no end at 1Ah.
add_link_options(-static ${CMAKE_SYSROOT}/usr/x86_64-w64-mingw32/lib/binmode.o)

find_package(Threads REQUIRED)
# zlib linked in as the runtimes are (its DLL, zlib1.dll, is on no Windows machine).
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
# SDL2 from its own CMake package; libspng and the OPL cores as built there.
find_package(SDL2 CONFIG REQUIRED PATHS ${DEPS} NO_DEFAULT_PATH)
find_library(SPNG_LIBRARY spng_static PATHS ${DEPS}/lib NO_DEFAULT_PATH REQUIRED)
find_library(FM_CORES_LIBRARY adplug-fm PATHS ${DEPS}/lib NO_DEFAULT_PATH REQUIRED)
# FFmpeg's through their pkg-config files there, as on Linux.
find_package(PkgConfig REQUIRED)
set(ENV{PKG_CONFIG_LIBDIR} ${DEPS}/lib/pkgconfig)
pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET libavcodec libavformat libavutil libswresample)
# One name a library, the same on every system.
add_library(intro_png INTERFACE)
target_include_directories(intro_png INTERFACE ${DEPS}/include)
target_compile_definitions(intro_png INTERFACE SPNG_STATIC)
target_link_libraries(intro_png INTERFACE ${SPNG_LIBRARY} ZLIB::ZLIB)
add_library(intro_sdl INTERFACE)
target_link_libraries(intro_sdl INTERFACE SDL2::SDL2)
add_library(intro_fm_cores INTERFACE)
target_include_directories(intro_fm_cores INTERFACE ${DEPS}/include)
target_link_libraries(intro_fm_cores INTERFACE ${FM_CORES_LIBRARY})
add_library(intro_zlib INTERFACE)
target_link_libraries(intro_zlib INTERFACE ZLIB::ZLIB)
add_library(intro_av INTERFACE)
target_link_libraries(intro_av INTERFACE PkgConfig::LIBAV)
# The desktop is the system's own (user32, gdi32), which SDL2 brings.
add_library(intro_desktop INTERFACE)
# The DLLs beside the programs and the tests built here, so that they run where they are.
file(GLOB DEPS_DLLS ${DEPS}/bin/*.dll)
file(COPY ${DEPS_DLLS} DESTINATION ${CMAKE_BINARY_DIR})

# The installed layout is the zip's: the song beside the programs.
set(INTRO_INSTALL_PROGRAMS .)
set(INTRO_INSTALL_DATA .)
set(INTRO_PROGRAMS intro intro_gated)

# The programs are window programs (no console opens beside the show), each with
# its resources (packaging/windows/resources.cmake) and its console companion,
# korvel.com beside korvel.exe (machine/platform/windows/console_companion.cpp);
# and the screensaver, korvel.scr.
include(${PROJECT_SOURCE_DIR}/packaging/windows/resources.cmake)
macro(intro_system_programs)
  foreach(program "intro;korvel;${PROJECT_DESCRIPTION}"
                  "intro_gated;korvel-gated;${PROJECT_DESCRIPTION}, played only with exactly one argument")
    list(GET program 0 target)
    list(GET program 1 name)
    list(GET program 2 description)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} WIN32_EXECUTABLE TRUE)
    intro_windows_resources(${target} ${name}.exe "${description}")
    add_executable(${target}_console ${PROJECT_SOURCE_DIR}/machine/platform/windows/console_companion.cpp
      ${PROJECT_SOURCE_DIR}/machine/platform/windows/child_program.cpp)
    set_target_properties(${target}_console PROPERTIES OUTPUT_NAME ${name} SUFFIX .com)
    intro_windows_resources(${target}_console ${name}.com "${description} (from a console)")
  endforeach()
  # The screensaver: the same program under the name Windows gives its savers
  # (machine/window/screensaver_windows.cpp); string 1 is its name in the settings' list.
  add_executable(intro_saver ${INTRO_PROGRAM_SOURCES})
  target_link_libraries(intro_saver PRIVATE intro_show)
  target_compile_definitions(intro_saver PRIVATE INTRO_GATED=0)
  set_target_properties(intro_saver PROPERTIES OUTPUT_NAME korvel SUFFIX .scr WIN32_EXECUTABLE TRUE)
  intro_windows_resources(intro_saver korvel.scr "${PROJECT_DESCRIPTION} (the screensaver)" "STRINGTABLE { 1, \"KORVEL\" }")
endmacro()

# The zip's name and its README.txt's template, from the project's version;
# tools/build_windows.sh packs the zip and has zip_readme.exe fill the template
# with the help's facts (the keys, the exit codes, the song's place) and the sizes.
set(ZIP_NAME korvel-${PROJECT_VERSION}-windows-x64)
set(VERSION ${PROJECT_VERSION})
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in ${CMAKE_BINARY_DIR}/zip/README.txt.in @ONLY)
add_executable(zip_readme ${PROJECT_SOURCE_DIR}/packaging/windows/zip_readme.cpp)
target_link_libraries(zip_readme PRIVATE intro_show)
file(WRITE ${CMAKE_BINARY_DIR}/zip/name.txt "${ZIP_NAME}\n")
# The installer beside the zip (packaging/windows/installer.cmake).
include(${PROJECT_SOURCE_DIR}/packaging/windows/installer.cmake)
