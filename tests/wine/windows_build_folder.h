// The Windows build the wine suites run (tests/wine/windows_build.sh makes it):
// where it is, whether it was made, the wine prefix it runs in, and its zip
// unpacked into a test's folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/launcher.h"
#include "support/scratch.h"

inline std::string WindowsBuildFolder() { return std::string(BUILD_DIR) + "/windows"; }

// Empty when the build is ready; otherwise why a test of it is skipped.
inline std::string WhyNoWindowsBuild() {
    if (std::filesystem::exists(WindowsBuildFolder() + "/ready")) return {};
    const std::string why = ReadWholeFile(WindowsBuildFolder() + "/skipped");
    return why.empty() ? "the Windows build did not run (the test windows_build)" : why;
}

// The build's own wine prefix, quiet.
inline void UseTheBuildsWine() {
    setenv("WINEPREFIX", (WindowsBuildFolder() + "/wine").c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
}

// The build's zip; empty when it made none.
inline std::string BuiltZip() { return Shell("ls " + WindowsBuildFolder() + "/korvel-*-windows-x64.zip | head -n 1"); }

// The zip unpacked into `into` (made if missing): the program's folder in it, empty when it could not be.
inline std::string UnpackedZip(const std::string& into) {
    const std::string zip = BuiltZip();
    if (zip.empty()) return {};
    std::filesystem::create_directories(into);
    if (std::system(("cd '" + into + "' && unzip -q '" + zip + "'").c_str()) != 0) return {};
    return Shell("ls -d " + into + "/korvel-*");
}
