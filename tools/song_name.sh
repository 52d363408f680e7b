# The song file's name as a build has it, for the scripts that copy the song
# beside a program: sourced (`. tools/song_name.sh`), then
#   song_name BUILD_DIR    prints the name (TARVOLE.MIV today)
# A build writes it into BUILD_DIR/project/song.txt from its one home, the
# CMake project. An older build has no such file: its name is then read from
# its own sources' home of it then, machine/start.cpp's SongFile (the sources
# found through the build's CMakeCache.txt).
song_name() {
  local build=$1
  if [ -f "$build/project/song.txt" ]; then
    cat "$build/project/song.txt"
    return
  fi
  local sources name=""
  sources=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
  if [ -n "$sources" ] && [ -f "$sources/machine/start.cpp" ]; then
    name=$(sed -n 's/^constexpr const char\* SongFile = "\([^"]*\)";.*/\1/p' "$sources/machine/start.cpp")
  fi
  if [ -z "$name" ]; then
    echo "song_name: $build says no song file's name (no project/song.txt; run ./build.sh)" >&2
    return 1
  fi
  echo "$name"
}
