/*
 * Finds the data folder from the program's own place, hands it to Dos as a place to search, and
 * words what the search found. UseDataFolder also installs SayWhereFrom as the callback for an
 * opened file: it prints the line left by SayAtTheSongsOpen, then names the current folder if the
 * file came from there and not from the data folder. SayFailedOpen builds its one line from the
 * failure and the tries that Dos recorded.
 */
#include "machine/run/data_folder.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/outputs/message_name.h"
#include "machine/outputs/output_file.h"
#include "machine/pc/pc_core.h"
#include "machine/platform/file_identity.h"
#include "machine/platform/program_folder.h"
#include "machine/run/say_once.h"
#include "project_facts.h"

namespace {
// "" is the current folder.
std::string RealFolder(const std::string& folder) { return ResolvedName(folder.empty() ? "." : folder); }

// The kind of entry decides first; the error number counts only when the entry is none of the four
// kinds named here.
const char* WhatStood(const FolderTried& tried) {
    switch (tried.stood) {
        case EntryKind::Directory: return "a directory";
        case EntryKind::Pipe: return "a pipe";
        case EntryKind::Device: return "a device";
        case EntryKind::Socket: return "a socket";
        default: break;
    }
    switch (tried.error) {
        case ENOENT: return "no such file";
        case EACCES:
        case EPERM: return "not readable";
        case EMFILE:
        case ENFILE: return "too many open files";
        default: return "not a file that can be read";
    }
}

// Held until a file is opened and cleared once printed, so later opens do not repeat it.
std::string LineAtTheSongsOpen;

void SayWhereFrom(std::string_view name, const std::string& folder) {
    if (!LineAtTheSongsOpen.empty()) std::fprintf(stderr, "%s\n", LineAtTheSongsOpen.c_str());
    LineAtTheSongsOpen.clear();
    // The installed song (also through a link, or run from its folder), or the build tree's only place: nothing to say.
    if (!folder.empty() || Dos.appendFolder.empty()) return;
    // Both sides are looked up ignoring case, so the case of the requested name does not matter to
    // the comparison.
    const std::string installed = Dos.appendFolder + "/" + FindFileIgnoringCaseIn(Dos.appendFolder, std::string(name));
    if (SameEntry(FindFileIgnoringCase(std::string(name)), installed)) return;
    std::fprintf(stderr, "%splaying %s from %s\n", MessageStart().c_str(), Shown(name).c_str(), Shown(RealFolder("")).c_str());
}
}  // namespace

std::string InstalledDataFolder() {
    if (*DataFromProgram == '\0') return {};  // a build without an install layout (the page's)
    const std::string program = ProgramFolder();
    if (program.empty()) return {};
    std::error_code error;
    // canonical fails for a path that does not exist; with the error code given, that becomes an
    // empty result and not an exception.
    const std::filesystem::path folder = std::filesystem::canonical(std::filesystem::path(program) / DataFromProgram, error);
    if (error || !std::filesystem::is_directory(folder, error)) return {};
    return folder.string();
}

// An empty folder together with `only` leaves nowhere to look, which SayFailedOpen words as a
// program that is not installed.
void UseDataFolder(const std::string& folder, bool only) {
    Dos.appendFolder = folder;
    Dos.appendedOnly = only;
    Dos.opened = SayWhereFrom;
}

void SayAtTheSongsOpen(const std::string& line) { LineAtTheSongsOpen = line; }

void SayFailedOpen() {
    if (Dos.failedOpen.empty()) return;
    std::string line = MessageStart() + "cannot open " + Shown(Dos.failedOpen) + " (";
    if (Dos.failedTries.empty())
        line += Dos.appendedOnly ? "--installed-song, and this program is not installed: it has no data folder"
                : Dos.failedOpenCode == DosError::TooManyOpenFiles ? "too many open files"
                                                                   : "not a plain file name";
    // Run from the program's own folder, the current folder is the data folder: each is named once.
    std::vector<std::string> named;
    // The tries keep their order, and the first one for a folder supplies the reason shown for it.
    for (const FolderTried& tried : Dos.failedTries) {
        const std::string folder = RealFolder(tried.folder);
        bool again = false;
        for (const std::string& earlier : named) again = again || SameEntry(earlier, folder);
        if (again) continue;
        line += std::string(named.empty() ? "" : "; ") + WhatStood(tried) + " in " + Shown(folder);
        named.push_back(folder);
    }
    line += "), so the show ended at once";
    // The build tree keeps its song beside the program: a run from elsewhere is told to go there.
    if (Dos.appendFolder.empty() && !Dos.appendedOnly) {
        // The program's folder is suggested only when it is known, is not the current one and
        // holds a readable file of that name.
        const std::string program = ProgramFolder();
        if (!program.empty() && !SameEntry(".", program) && HoldsReadableFile(program, Dos.failedOpen))
            line += "; run it from " + Shown(program) + ", which has the song";
        else
            line += "; run it from the folder that holds " + Shown(Dos.failedOpen);
    }
    SayOnce(line);
}
