/*
 * Writes a run's outputs so that a regular file gets its name only once its content is whole.
 * OpenOutput picks an unnamed file, a scratch file or a device opened directly, and the kind
 * steers the later calls. WriteOutput gathers bytes in the buffer, StageOutput flushes and closes,
 * and PlaceOutput renames. The first failure stays in file.error and bars later writes. Scratch
 * names lie in the target's own folder because a rename works only within one file system.
 */
#include "machine/outputs/output_file.h"
#include "machine/outputs/message_name.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr size_t BufferBytes = 64 * 1024;

bool Fail(OutputFile& file, int error) {
    if (file.error.empty()) file.error = WriteFailure(file.path, std::strerror(error));
    return false;
}

bool WriteAll(OutputFile& file, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(file.fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing sets no errno, so it is reported as a full disk instead of
        // being tried forever.
        if (n <= 0) return Fail(file, n < 0 ? errno : ENOSPC);
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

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
    // The umask can be read only by setting it, so it is put back at once. With 022, 0666 becomes
    // 0644; mkostemp alone would leave 0600.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
}

// A short name in the folder that nothing has yet, whatever the length of the file's own name.
std::string ScratchName(const std::string& folder) {
    static uint32_t counter = 0;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The counter changes the mix on each try, but a clash remains possible: linkat in StageOutput
    // refuses a taken name and the loop there asks for another.
    uint32_t x = static_cast<uint32_t>(getpid()) * 2654435761u ^ static_cast<uint32_t>(now.tv_nsec) ^ (++counter * 40503u);
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = folder + "/.intro-";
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

// A device or a pipe: opened without waiting for a reader that may never come.
bool OpenStraight(OutputFile& file) {
    file.fd = open(file.path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file.fd < 0) {
        if (errno != ENXIO) return Fail(file, errno);
        file.error = WriteFailure(file.path, "no process reads that pipe");
        return false;
    }
    // Once open, a slow reader is waited for as a slow disk would be.
    fcntl(file.fd, F_SETFL, fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    file.kind = OutputKind::Straight;
    return true;
}
}  // namespace

std::string Shown(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 letters, are not taken for control
        // characters where char is signed; they pass unchanged. An escape, 27, becomes \x1B.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\') shown += "\\\\";
        else if (c == '\n') shown += "\\n";
        else if (c == '\t') shown += "\\t";
        else if (c == '\r') shown += "\\r";
        else if (u < 0x20 || u == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            shown += hex;
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string WriteFailure(const std::string& path, const std::string& reason) {
    return MessageStart() + "cannot write " + Shown(path) + ": " + reason;
}

int OpenSpool(const std::string& besidePath) {
    const std::string folder = Folder(besidePath);
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // These three errors can mean that the file system or the kernel has no unnamed files, so a
    // named one is tried; others, such as a missing folder, go back with errno.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    std::string name = folder + "/.intro-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
    return fd;
}

bool OpenOutput(OutputFile& file, const std::string& path) {
    file = OutputFile{};
    file.path = path;
    const std::string folder = Folder(path), base = BaseName(path);
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return Fail(file, EISDIR);
        if (!S_ISREG(info.st_mode)) return OpenStraight(file);
        if (!MayReplace(info, folder)) return Fail(file, EPERM);
    }
    if (base.empty()) return Fail(file, EISDIR);
    // The scratch name is short, so a name too long for the folder would otherwise fail only at
    // the last rename. NAME_MAX serves when the system gives no limit.
    const long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (base.size() > static_cast<size_t>(nameMax > 0 ? nameMax : NAME_MAX)) return Fail(file, ENAMETOOLONG);
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
        // It is linked in through its name in /proc; without /proc it gets a scratch name instead.
        if (access(FdName(getpid(), fd).c_str(), F_OK) == 0) {
            file.fd = fd;
            file.kind = OutputKind::Unnamed;
            return true;
        }
        // Without its /proc name the unnamed file could not be linked in later; closing it frees
        // it, and the scratch way below takes over.
        close(fd);
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return Fail(file, errno);
    }
    std::string scratch = folder + "/.intro-XXXXXX";
    fd = mkostemp(scratch.data(), O_CLOEXEC);
    if (fd < 0) return Fail(file, errno);
    UsualMode(fd);
    file.fd = fd;
    file.kind = OutputKind::Scratch;
    file.scratch = scratch;
    return true;
}

bool OutputOpen(const OutputFile& file) { return file.fd >= 0; }
bool OutputStaged(const OutputFile& file) { return file.fd < 0 && !file.scratch.empty(); }

std::string OutputNameForOtherProcess(const OutputFile& file) {
    if (file.kind == OutputKind::Unnamed) return FdName(getpid(), file.fd);
    if (file.kind == OutputKind::Scratch) return file.scratch;
    return file.path;
}

bool WriteOutput(OutputFile& file, const void* data, size_t size) {
    if (file.fd < 0 || !file.error.empty()) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // With 60000 bytes held, 10000 more would pass 65536, so the buffer is flushed first and the
    // new bytes are kept. A write of 65536 or more then goes out directly, after what was held,
    // which keeps the order.
    if (file.buffer.size() + size > BufferBytes) {
        if (!FlushOutput(file)) return false;
        if (size >= BufferBytes) return WriteAll(file, bytes, size);
    }
    file.buffer.insert(file.buffer.end(), bytes, bytes + size);
    return true;
}

bool FlushOutput(OutputFile& file) {
    if (file.fd < 0 || !file.error.empty()) return false;
    const bool ok = WriteAll(file, file.buffer.data(), file.buffer.size());
    file.buffer.clear();
    return ok;
}

bool StageOutput(OutputFile& file) {
    // Already closed: a staged or straight output answers true again, while one never opened,
    // placed or abandoned answers false.
    if (file.fd < 0) return file.error.empty() && file.kind != OutputKind::Closed;
    bool ok = FlushOutput(file);
    if (ok && file.kind == OutputKind::Unnamed) {
        const std::string folder = Folder(file.path);
        const std::string from = FdName(getpid(), file.fd);
        for (int tries = 0; tries < 100; ++tries) {
            std::string name = ScratchName(folder);
            // The /proc name is a symbolic link, so it must be followed to reach the file. linkat
            // does not overwrite: a taken name gives EEXIST and another is tried, up to 100 times.
            if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                file.scratch = name;
                break;
            }
            if (errno != EEXIST) break;
        }
        if (file.scratch.empty()) ok = Fail(file, errno);
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (close(file.fd) != 0 && ok) ok = Fail(file, errno);
    file.fd = -1;
    if (!ok) {
        if (!file.scratch.empty()) unlink(file.scratch.c_str());
        file.scratch.clear();
        file.kind = OutputKind::Closed;
    }
    return ok;
}

bool PlaceOutput(OutputFile& file) {
    const OutputKind kind = file.kind;
    // Set before anything can fail, so a second call does no work and repeats the first result
    // through file.error.
    file.kind = OutputKind::Closed;
    if (kind == OutputKind::Straight || !OutputStaged(file)) return file.error.empty();
    bool ok = true;
    // The rename replaces an earlier file in one step; if it fails, that file stays and the
    // scratch goes.
    if (rename(file.scratch.c_str(), file.path.c_str()) != 0) {
        ok = Fail(file, errno);
        unlink(file.scratch.c_str());
    }
    file.scratch.clear();
    return ok;
}

bool FinishOutput(OutputFile& file) {
    if (file.kind == OutputKind::Closed) return file.error.empty();
    return StageOutput(file) && PlaceOutput(file);
}

void AbandonOutput(OutputFile& file) {
    // Buffered bytes are not flushed. An unnamed file vanishes with this close, while one with a
    // scratch name needs the unlink; file.error stays for the caller to read.
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
    if (!file.scratch.empty()) unlink(file.scratch.c_str());
    file.scratch.clear();
    file.kind = OutputKind::Closed;
}

std::string FullName(const std::string& path) {
    char* folder = realpath(Folder(path).c_str(), nullptr);
    // Only the folder is resolved, since realpath fails on a file not there yet. The root already
    // ends in a slash, so none is added; an unresolvable folder leaves the path as given.
    const std::string full = folder == nullptr ? path : std::string(folder) + (std::strcmp(folder, "/") == 0 ? "" : "/") + BaseName(path);
    std::free(folder);
    return full;
}

namespace {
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
    // Device and inode together identify a file, so hard and symbolic links to it count as the
    // same file under different names.
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // Not both there yet: the same name once the folders are resolved.
    return SameFolderAndName(a, b, false);
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) { return SameFile(a, b) || SameFolderAndName(a, b, true); }
