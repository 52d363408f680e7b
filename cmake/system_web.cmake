# The web build: the show, the machine and the web host compiled with emcc
# into a page (the preset "web", tools/build_web.sh, which builds these first):
#   FM_CORE_DIR  AdPlug's OPL cores built with emcc (include/, lib/libadplug-fm.a)
#   ZLIB_DIR     zlib built with emcc (include/, lib/libz.a)
#   PAGE_DIR     where the page is written
# Included by the top CMakeLists.txt.
foreach(setting FM_CORE_DIR ZLIB_DIR PAGE_DIR)
  if(NOT ${setting})
    message(FATAL_ERROR "${setting} is not set (tools/build_web.sh sets it)")
  endif()
endforeach()
# The native build's optimisation (RelWithDebInfo) without its debug information.
set(CMAKE_BUILD_TYPE Release CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
# The page runs on the browser's one thread.
find_package(Threads REQUIRED)
# One name a library, the same on every system; a page writes no PNG and has no desktop.
find_library(FM_CORES_LIBRARY adplug-fm PATHS ${FM_CORE_DIR}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_library(ZLIB_LIBRARY z PATHS ${ZLIB_DIR}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(intro_fm_cores INTERFACE)
target_include_directories(intro_fm_cores INTERFACE ${FM_CORE_DIR}/include)
target_link_libraries(intro_fm_cores INTERFACE ${FM_CORES_LIBRARY})
add_library(intro_zlib INTERFACE)
target_include_directories(intro_zlib INTERFACE ${ZLIB_DIR}/include)
target_link_libraries(intro_zlib INTERFACE ${ZLIB_LIBRARY})
set(INTRO_PROGRAMS intro)

macro(intro_system_programs)
  # The web host's objects linked in as they are: the page calls them by name.
  target_link_libraries(intro PRIVATE intro_web)
  set_target_properties(intro PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PAGE_DIR} SUFFIX .js
    LINK_DEPENDS ${CMAKE_BINARY_DIR}/${INTRO_SONG_FILE})
  add_dependencies(intro song_file)
  intro_web_waits(intro)
endmacro()
