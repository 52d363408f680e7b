#include "machine/outputs/output_file.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {
constexpr size_t BufferBytes = 64 * 1024;

bool Fail(OutputFile& file, int error) {
    if (file.error.empty()) file.error = "intro: cannot write " + file.path + ": " + std::strerror(error);
    return false;
}

bool WriteAll(OutputFile& file, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(file.fd, data, size);
        if (n < 0 && errno == EINTR) continue;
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
}  // namespace

bool OpenOutput(OutputFile& file, const std::string& path) {
    file = OutputFile{};
    file.path = path;
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode)) return Fail(file, EISDIR);
        file.fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        return file.fd >= 0 || Fail(file, errno);
    }
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) return Fail(file, EISDIR);
    std::string pattern = Folder(path) + "/." + base + ".part-XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return Fail(file, errno);
    // As an ordinary new file would be: what the umask allows of rw-rw-rw-.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file.fd = fd;
    file.temporary = pattern;
    return true;
}

bool OutputOpen(const OutputFile& file) { return file.fd >= 0; }

bool WriteOutput(OutputFile& file, const void* data, size_t size) {
    if (file.fd < 0 || !file.error.empty()) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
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

bool FinishOutput(OutputFile& file) {
    if (file.fd < 0) return file.error.empty();
    bool ok = FlushOutput(file);
    if (close(file.fd) != 0 && ok) ok = Fail(file, errno);
    file.fd = -1;
    if (file.temporary.empty()) return ok;
    if (ok && rename(file.temporary.c_str(), file.path.c_str()) != 0) ok = Fail(file, errno);
    if (!ok) unlink(file.temporary.c_str());
    file.temporary.clear();
    return ok;
}

void AbandonOutput(OutputFile& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
    if (!file.temporary.empty()) unlink(file.temporary.c_str());
    file.temporary.clear();
}

namespace {
// Two names for one folder, and base names that are equal (or equal but for case).
bool SameFolderAndName(const std::string& a, const std::string& b, bool ignoringCase) {
    const auto base = [](const std::string& p) { return p.substr(p.rfind('/') == std::string::npos ? 0 : p.rfind('/') + 1); };
    const std::string na = base(a), nb = base(b);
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
    // Not both there yet: the same name once the folders are resolved.
    return SameFolderAndName(a, b, false);
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) { return SameFile(a, b) || SameFolderAndName(a, b, true); }
