// The output file on POSIX systems (output_file.h; output_file_windows.cpp is
// Windows'): making, placing and abandoning a file, its name through links and
// descriptors, and the same-file check; the writes they share are in output_writes.cpp.
#include "machine/outputs/output_file.h"
#include "machine/outputs/output_shown.h"
#include "machine/outputs/output_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {
constexpr int MostLinks = 40;            // as the kernel follows at most
constexpr const char ScratchStart[] = ".intro-";
constexpr size_t ScratchLength = sizeof ScratchStart - 1 + 6;

// The files written straight through (a descriptor, a device, a pipe), by identity.
std::vector<std::pair<dev_t, ino_t>> StraightFiles;


std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FdName(pid_t pid, int fd) { return "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd); }

// As an ordinary new file would be: what the umask allows of rw-rw-rw-.
void UsualMode(int fd) {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
}

// A short name in the folder that nothing has yet, whatever the length of the file's own name.
std::string ScratchName(const std::string& folder) {
    static uint32_t counter = 0;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint32_t x = static_cast<uint32_t>(getpid()) * 2654435761u ^ static_cast<uint32_t>(now.tv_nsec) ^ (++counter * 40503u);
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = folder + "/" + ScratchStart;
    for (int i = 0; i < 6; ++i, x /= 36) name += digits[x % 36];
    return name;
}

// A file that can be replaced in a sticky folder only by its owner, the folder's, or root.
bool MayReplace(const struct stat& file, const std::string& folder) {
    struct stat dir;
    if (stat(folder.c_str(), &dir) != 0 || (dir.st_mode & S_ISVTX) == 0) return true;
    const uid_t me = geteuid();
    return me == 0 || file.st_uid == me || dir.st_uid == me;
}

// The kernel's protected-symlink rule (fs.protected_symlinks), whatever the
// system's own setting: a link in a sticky, world-writable folder is followed
// only by its owner, or when the folder's owner owns it too.
bool LinkRefused(const struct stat& link, const std::string& folder) {
    struct stat dir;
    if (stat(folder.c_str(), &dir) != 0) return false;
    if ((dir.st_mode & S_ISVTX) == 0 || (dir.st_mode & S_IWOTH) == 0) return false;
    return link.st_uid != geteuid() && link.st_uid != dir.st_uid;
}

// A folder on the way to the name that is such a link (the kernel follows those too).
std::string RefusedFolderLink(const std::string& name) {
    for (size_t slash = name.find('/', 1); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        const std::string folder = name.substr(0, slash);
        struct stat info;
        if (lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && LinkRefused(info, Folder(folder))) return folder;
    }
    return {};
}

// The descriptor that /dev/fd/N, /proc/self/fd/N or /proc/thread-self/fd/N names; -1 for any other name.
int OwnDescriptor(const std::string& name) {
    const std::string base = BaseName(name);
    if (base.empty() || base.size() > 9 || base.find_first_not_of("0123456789") != std::string::npos) return -1;
    char* real = realpath(Folder(name).c_str(), nullptr);
    if (real == nullptr) return -1;
    const std::string folder = real;
    std::free(real);
    const std::string mine = "/proc/" + std::to_string(getpid());
    const bool own = folder == mine + "/fd" ||
                     (folder.rfind(mine + "/task/", 0) == 0 && folder.size() > 3 && folder.compare(folder.size() - 3, 3, "/fd") == 0);
    return own ? std::atoi(base.c_str()) : -1;
}

// What a name leads to, link by link, without opening anything.
struct NameLeadsTo {
    enum What : uint8_t { File, Descriptor, Device, Refused } what = File;
    std::string target;   // File: the regular file (there or to be made); Device: its name
    int descriptor = -1;
    std::string reason;   // Refused: why
};

NameLeadsTo FollowName(const std::string& path) {
    NameLeadsTo to;
    std::string name = path;
    for (int links = 0;; ++links) {
        if (links > MostLinks) return {NameLeadsTo::Refused, {}, -1, std::strerror(ELOOP)};
        if (const std::string folder = RefusedFolderLink(name); !folder.empty())
            return {NameLeadsTo::Refused, {}, -1,
                    "the link " + Shown(folder) + " belongs to another user in a sticky folder anyone may write to, and is not followed"};
        if (const int fd = OwnDescriptor(name); fd >= 0) return {NameLeadsTo::Descriptor, name, fd, {}};
        struct stat info;
        if (lstat(name.c_str(), &info) != 0) {
            if (errno == ENOENT) return {NameLeadsTo::File, name, -1, {}};
            return {NameLeadsTo::Refused, {}, -1, std::strerror(errno)};
        }
        const std::string folder = Folder(name);
        if (S_ISLNK(info.st_mode)) {
            if (LinkRefused(info, folder))
                return {NameLeadsTo::Refused, {}, -1,
                        "the link " + Shown(name) + " belongs to another user in a sticky folder anyone may write to, and is not followed"};
            std::string link(PATH_MAX, '\0');
            const ssize_t n = readlink(name.c_str(), link.data(), link.size());
            if (n <= 0 || static_cast<size_t>(n) >= link.size()) return {NameLeadsTo::Refused, {}, -1, std::strerror(n < 0 ? errno : ENAMETOOLONG)};
            link.resize(static_cast<size_t>(n));
            name = link[0] == '/' ? link : folder + "/" + link;
            continue;
        }
        if (S_ISDIR(info.st_mode)) return {NameLeadsTo::Refused, {}, -1, std::strerror(EISDIR)};
        if (!S_ISREG(info.st_mode)) return {NameLeadsTo::Device, name, -1, {}};
        if (!MayReplace(info, folder)) return {NameLeadsTo::Refused, {}, -1, std::strerror(EPERM)};
        return {NameLeadsTo::File, name, -1, {}};
    }
}

void NoteStraight(OutputFile& file) {
    struct stat info;
    if (fstat(file.fd, &info) == 0) StraightFiles.emplace_back(info.st_dev, info.st_ino);
    file.kind = OutputKind::Straight;
}

// One of the program's own descriptors, as /dev/stdout names descriptor 1.
bool OpenDescriptor(OutputFile& file, int descriptor) {
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0) return FailOutput(file, "descriptor " + std::to_string(descriptor) + " is not open");
    if ((flags & O_ACCMODE) == O_RDONLY) return FailOutput(file, "descriptor " + std::to_string(descriptor) + " is open only for reading");
    file.fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (file.fd < 0) return FailOutput(file, errno);
    struct stat info;
    const off_t at = lseek(file.fd, 0, SEEK_CUR);
    file.seekable = fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode) && (flags & O_APPEND) == 0 && at >= 0;
    file.start = file.seekable ? at : 0;
    NoteStraight(file);
    return true;
}

// A device or a pipe: opened without waiting for a reader that may never come.
bool OpenStraight(OutputFile& file, const std::string& name) {
    file.fd = open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file.fd < 0) return errno == ENXIO ? FailOutput(file, "no process reads that pipe") : FailOutput(file, errno);
    // Once open, a slow reader is waited for as a slow disk would be.
    fcntl(file.fd, F_SETFL, fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    file.seekable = false;
    NoteStraight(file);
    return true;
}

// Scratch names that a run killed outright left in the folder (where it had
// no unnamed files, or while it renamed): those that no live run holds locked.
void CleanStaleScratch(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    const int at = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, ScratchStart, sizeof ScratchStart - 1) != 0 || std::strlen(entry->d_name) != ScratchLength) continue;
        const int fd = openat(at, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev)
            unlinkat(at, entry->d_name, 0);
        close(fd);
    }
    closedir(dir);
}

// A scratch file in the folder, locked for as long as this run holds it.
int OpenLockedScratch(const std::string& folder, std::string& name) {
    for (int tries = 0; tries < 10; ++tries) {
        name = folder + "/" + ScratchStart + "XXXXXX";
        const int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        // Another run's cleaning may have taken it between its making and the lock.
        struct stat held, named;
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &held) == 0 && held.st_nlink > 0 && stat(name.c_str(), &named) == 0 &&
            named.st_ino == held.st_ino)
            return fd;
        close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Every signal held while a file changes names, so that no end comes between two renames.
struct SignalsHeld {
    sigset_t before;
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
};
}  // namespace

std::string Shown(std::string_view text) { return ShownText(text, true); }

int OpenSpool(const std::string& besidePath) {
    const NameLeadsTo to = FollowName(besidePath);
    const std::string folder = Folder(to.what == NameLeadsTo::File ? to.target : besidePath);
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    std::string name = folder + "/" + ScratchStart + "XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
    return fd;
}

bool OpenOutput(OutputFile& file, const std::string& path) {
    file = OutputFile{};
    file.path = path;
    const NameLeadsTo to = FollowName(path);
    switch (to.what) {
        case NameLeadsTo::Refused: return FailOutput(file, to.reason);
        case NameLeadsTo::Descriptor: return OpenDescriptor(file, to.descriptor);
        case NameLeadsTo::Device: return OpenStraight(file, to.target);
        case NameLeadsTo::File: break;
    }
    file.target = to.target;
    const std::string folder = Folder(to.target), base = BaseName(to.target);
    if (base.empty()) return FailOutput(file, EISDIR);
    const long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (base.size() > static_cast<size_t>(nameMax > 0 ? nameMax : NAME_MAX)) return FailOutput(file, ENAMETOOLONG);
    CleanStaleScratch(folder);
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
        // It is linked in through its name in /proc; without /proc it gets a scratch name instead.
        if (access(FdName(getpid(), fd).c_str(), F_OK) == 0) {
            // Locked, as a scratch name is, for the moment it has one while it is placed.
            flock(fd, LOCK_EX);
            file.fd = fd;
            file.kind = OutputKind::Unnamed;
            return true;
        }
        close(fd);
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return FailOutput(file, errno);
    }
    fd = OpenLockedScratch(folder, file.scratch);
    if (fd < 0) {
        file.scratch.clear();
        return FailOutput(file, errno);
    }
    UsualMode(fd);
    file.fd = fd;
    file.kind = OutputKind::Scratch;
    return true;
}

std::string OutputNameForOtherProcess(const OutputFile& file) {
    if (file.kind == OutputKind::Scratch) return file.scratch;
    if (file.fd >= 0) return FdName(getpid(), file.fd);
    return file.path;
}

bool WrittenStraight(const std::string& path) {
    const NameLeadsTo to = FollowName(path);
    return to.what == NameLeadsTo::Descriptor || to.what == NameLeadsTo::Device;
}

bool OutputWritesTo(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0) return false;
    for (const auto& [dev, ino] : StraightFiles)
        if (dev == info.st_dev && ino == info.st_ino) return true;
    return false;
}

bool PlaceOutput(OutputFile& file) {
    if (file.kind == OutputKind::Closed) return file.error.empty() && file.whole;
    if (!file.whole) return false;
    bool ok = true;
    const SignalsHeld held;
    if (file.kind == OutputKind::Unnamed) {
        const std::string from = FdName(getpid(), file.fd);
        // A new name is linked in at once; an earlier file is replaced by a rename from a scratch name.
        if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, file.target.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno != EEXIST) {
                ok = FailOutput(file, errno);
            } else {
                const std::string folder = Folder(file.target);
                for (int tries = 0; tries < 100 && file.scratch.empty(); ++tries) {
                    std::string name = ScratchName(folder);
                    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) file.scratch = name;
                    else if (errno != EEXIST) break;
                }
                if (file.scratch.empty()) ok = FailOutput(file, errno);
            }
        }
    }
    if (ok && !file.scratch.empty()) {
        if (rename(file.scratch.c_str(), file.target.c_str()) != 0) {
            ok = FailOutput(file, errno);
            unlink(file.scratch.c_str());
        }
    }
    file.scratch.clear();
    if (close(file.fd) != 0 && ok && file.kind == OutputKind::Straight) ok = FailOutput(file, errno);
    file.fd = -1;
    file.kind = OutputKind::Closed;
    return ok;
}

void AbandonOutput(OutputFile& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
    if (!file.scratch.empty()) unlink(file.scratch.c_str());
    file.scratch.clear();
    file.whole = false;
    file.kind = OutputKind::Closed;
}

std::string FullName(const std::string& path) {
    char* folder = realpath(Folder(path).c_str(), nullptr);
    const std::string full = folder == nullptr ? path : std::string(folder) + (std::strcmp(folder, "/") == 0 ? "" : "/") + BaseName(path);
    std::free(folder);
    return full;
}

namespace {
// The file a name would write: through every link (the name itself where it leads nowhere else).
std::string TargetOf(const std::string& path) {
    const NameLeadsTo to = FollowName(path);
    return to.what == NameLeadsTo::File || to.what == NameLeadsTo::Device ? to.target : path;
}

// Two names for one folder, and base names that are equal (or equal but for case).
bool SameFolderAndName(const std::string& a, const std::string& b, bool ignoringCase) {
    const std::string na = BaseName(a), nb = BaseName(b);
    if (ignoringCase ? strcasecmp(na.c_str(), nb.c_str()) != 0 : na != nb) return false;
    char* ra = realpath(Folder(a).c_str(), nullptr);
    char* rb = realpath(Folder(b).c_str(), nullptr);
    const bool same = ra != nullptr && rb != nullptr && std::strcmp(ra, rb) == 0;
    std::free(ra);
    std::free(rb);
    return same;
}
}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // Not both there yet: the same name once the links and folders are resolved.
    return SameFolderAndName(TargetOf(a), TargetOf(b), false);
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    return SameFile(a, b) || SameFolderAndName(TargetOf(a), TargetOf(b), true);
}
