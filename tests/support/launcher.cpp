#include "support/launcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {
// No run of the suite takes this long, even under the sanitizers: past it the run is stuck.
constexpr int RunLimitMs = 20 * 60 * 1000;

// The show's own programs take host options; the build's tools do not.
bool IsShowProgram(const std::string& program) {
    const std::string name = program.substr(program.rfind('/') + 1);
    return name.rfind("intro", 0) == 0;
}

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }
}  // namespace

int StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& directory,
                 const StartWith& how) {
    // Everything the child needs is made before the fork.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (!how.path.empty() && std::strncmp(*e, "PATH=", 5) == 0) continue;
        if (how.noDisplay && (std::strncmp(*e, "DISPLAY=", 8) == 0 || std::strncmp(*e, "WAYLAND_DISPLAY=", 16) == 0)) continue;
        env.push_back(*e);
    }
    if (!how.path.empty()) env.push_back("PATH=" + how.path);
    std::vector<char*> envp, argv;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string outPath = directory + "/.stdout", errPath = directory + "/.stderr";
    int gone[2] = {-1, -1};
    if (how.outputReaderGone && pipe(gone) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(directory.c_str()) != 0) _exit(127);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        if (how.closeStandardFiles) {
            close(1);
            close(2);
        } else {
            dup2(how.outputReaderGone ? gone[1] : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            dup2(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        }
        // Only the standard three reach the program.
        for (int fd = 3; fd < 64; ++fd) close(fd);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // Set from both sides, so a signal to the group right away reaches it.
    setpgid(pid, pid);
    // The pipe's reader goes before the program writes anything.
    if (how.outputReaderGone) {
        close(gone[0]);
        close(gone[1]);
    }
    return pid;
}

int WaitForProgram(int pid, int limitMs) {
    for (int waited = 0;; waited += 5) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return ExitCodeOf(status);
        if (waited >= limitMs) return -1;
        usleep(5000);
    }
}

int FinishProgram(int pid, int limitMs) {
    const int code = WaitForProgram(pid, limitMs);
    if (code < 0) {
        kill(-pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    return code;
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& directory) {
    std::vector<std::string> all = args;
    if (IsShowProgram(program)) all.insert(all.begin(), "--headless");
    ProgramRun run;
    run.exitCode = FinishProgram(StartProgram(program, all, directory), RunLimitMs);
    run.out = ReadWholeFile(directory + "/.stdout");
    run.err = ReadWholeFile(directory + "/.stderr");
    return run;
}

namespace {
// Whether /proc/PID/fd/N is an unnamed file whose name begins with `unnamed` and holds trace lines.
bool IsUnnamedTrace(const std::string& fdPath, const std::string& unnamed) {
    char link[4096];
    const ssize_t n = readlink(fdPath.c_str(), link, sizeof link - 1);
    if (n <= 0) return false;
    link[n] = '\0';
    if (std::strncmp(link, unnamed.c_str(), unnamed.size()) != 0 || std::strstr(link, " (deleted)") == nullptr) return false;
    char first = 0;
    FILE* f = std::fopen(fdPath.c_str(), "r");
    if (f == nullptr) return false;
    const bool read = std::fread(&first, 1, 1, f) == 1;
    std::fclose(f);
    return read && first >= 'a' && first <= 'z';
}

// While the run goes, its files have no names: they are unnamed files of the
// folder, open in the running program, and the trace is the one of text lines.
// Where it was found last time is looked at first, the whole of /proc only when
// it is not there (a scan takes long on a busy machine). Empty when there is none.
std::string UnnamedTracePath(const std::string& directory) {
    static std::string lastFound;
    char* real = realpath(directory.c_str(), nullptr);
    const std::string unnamed = std::string(real != nullptr ? real : directory.c_str()) + "/#";
    std::free(real);
    if (!lastFound.empty() && IsUnnamedTrace(lastFound, unnamed)) return lastFound;
    lastFound.clear();
    if (DIR* procs = opendir("/proc")) {
        while (lastFound.empty())
            if (const dirent* proc = readdir(procs); proc == nullptr) {
                break;
            } else if (proc->d_name[0] >= '1' && proc->d_name[0] <= '9') {
                const std::string fds = std::string("/proc/") + proc->d_name + "/fd";
                DIR* d = opendir(fds.c_str());
                if (d == nullptr) continue;
                while (const dirent* fd = readdir(d))
                    if (IsUnnamedTrace(fds + "/" + fd->d_name, unnamed)) {
                        lastFound = fds + "/" + fd->d_name;
                        break;
                    }
                closedir(d);
            }
        closedir(procs);
    }
    return lastFound;
}
}  // namespace

std::string LiveTrace(const std::string& directory, const std::string& name) {
    const std::string unnamed = UnnamedTracePath(directory);
    return (unnamed.empty() ? std::string() : ReadWholeFile(unnamed)) + ReadWholeFile(directory + "/" + name);
}

std::string LiveTracePath(const std::string& directory, const std::string& name) {
    const std::string unnamed = UnnamedTracePath(directory);
    return unnamed.empty() ? directory + "/" + name : unnamed;
}

bool WaitForLiveTrace(const std::string& directory, const std::string& name, const std::string& text, int limitMs) {
    for (int waited = 0; waited < limitMs; waited += 20) {
        if (LiveTrace(directory, name).find(text) != std::string::npos) return true;
        usleep(20000);
    }
    return false;
}

std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}
