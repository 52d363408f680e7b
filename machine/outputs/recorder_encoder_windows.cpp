// The encoder process on Windows (recorder_encoder.h; recorder_encoder.cpp is
// the POSIX one): ffmpeg.exe found on the PATH, started with CreateProcess,
// the video on its standard input and the sound on its descriptor 3 (handed to
// it as the C library hands descriptors to a child, through STARTUPINFO's
// lpReserved2), each a named pipe that this side writes with overlapped
// writes: an offer starts a write and counts its bytes once the pipe has them,
// and nothing waits on a write without bound. ffmpeg has a hidden console of
// its own, so that Ctrl+C in the run's console reaches only the run, which then
// finishes the recording; and it runs in a job object that ends it and
// everything it started with the recording, or with this process however it ends.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "machine/outputs/message_name.h"
#include "machine/outputs/output_file.h"
#include "machine/outputs/recorder.h"
#include "machine/outputs/recorder_encoder.h"

namespace {
// ffmpeg that takes nothing for this long has stopped (a stopped process, a disk it waits on).
constexpr int StallMs = 5000;
// ffmpeg that has said an error and takes nothing for this long has failed.
constexpr int FailedMs = 300;
// What is kept of ffmpeg's messages: the first lines say what went wrong.
constexpr size_t MessageBytes = 4096;
// The most one write hands the pipe.
constexpr size_t WriteBytes = size_t{4} << 20;
// An encoder killed with its job ends with this, as one killed by SIGKILL does on Linux.
constexpr UINT KilledCode = 128 + 9;

struct Stream {
    HANDLE pipe = nullptr;          // this side's end (overlapped)
    HANDLE written = nullptr;       // its write's event
    OVERLAPPED write = {};
    bool busy = false;              // a write under way: a copy of the start of what was offered
    std::vector<uint8_t> inFlight;
};

struct EncoderState {
    HANDLE process = nullptr;
    Stream video, audio;        // audio.pipe is nullptr for a form without sound
    HANDLE messages = nullptr;  // ffmpeg's standard error
    std::string path;           // the recording, as messages name it
    std::string said;           // ffmpeg's messages, the first MessageBytes
};
EncoderState Encoder;
// The job while ffmpeg runs, for the console's handler; nullptr when none.
std::atomic<HANDLE> EncoderJob{nullptr};
// WakeEncoderWait's event, made with the first encoder and kept.
HANDLE Wake = nullptr;

std::string SystemError(DWORD error) {
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, sizeof text, nullptr);
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) text[--n] = '\0';
    return text[0] != '\0' ? text : "error " + std::to_string(error);
}

void Close(HANDLE& handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = nullptr;
}

// The write under way given up (it ends at once once cancelled).
void Cancel(Stream& stream) {
    if (!stream.busy) return;
    CancelIoEx(stream.pipe, &stream.write);
    DWORD done = 0;
    GetOverlappedResult(stream.pipe, &stream.write, &done, TRUE);
    stream.busy = false;
}

// Closing this side's end without disconnecting: ffmpeg reads what the pipe
// holds, then sees the stream's end.
void Close(Stream& stream) {
    Cancel(stream);
    Close(stream.pipe);
    Close(stream.written);
}

// A pipe whose reading end the child inherits and whose writing end this side
// writes overlapped; its buffer holds `bytes` (a whole frame: one write and one wake-up of ffmpeg a frame).
bool MakeStream(Stream& stream, HANDLE& childEnd, DWORD bytes, const char* role) {
    static std::atomic<unsigned> serial{0};
    char name[96];
    std::snprintf(name, sizeof name, "\\\\.\\pipe\\korvel-%lu-%u-%s", static_cast<unsigned long>(GetCurrentProcessId()), ++serial, role);
    stream.pipe = CreateNamedPipeA(name, PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, bytes, 0, 0, nullptr);
    if (stream.pipe == INVALID_HANDLE_VALUE) {
        stream.pipe = nullptr;
        return false;
    }
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    childEnd = CreateFileA(name, GENERIC_READ, 0, &inherited, OPEN_EXISTING, 0, nullptr);
    stream.written = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return childEnd != INVALID_HANDLE_VALUE && stream.written != nullptr;
}

std::string Ended() { return EncoderFailure(MessageStart() + "ffmpeg ended before the recording of " + Encoder.path + " did"); }

std::string WriteError(DWORD why) {
    return why == ERROR_NO_DATA || why == ERROR_BROKEN_PIPE ? Ended() : MessageStart() + "cannot write to ffmpeg: " + SystemError(why);
}

// One argument as the C library's parser of a command line takes it back.
std::string Quoted(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

// The program on the PATH (only there: not the current folder, as a shell of Windows would).
std::string OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    char found[MAX_PATH];
    if (path == nullptr || SearchPathA(path, name.c_str(), ".exe", MAX_PATH, found, nullptr) == 0) return {};
    return found;
}

uint64_t Ticks(const FILETIME& time) { return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime; }
}  // namespace

void SetEncoderEnvironment(const std::vector<std::string>& settings) {
    // The C library's copy and the process's own, which CreateProcess hands on.
    for (const std::string& setting : settings)
        _putenv_s(setting.substr(0, setting.find('=')).c_str(), setting.substr(setting.find('=') + 1).c_str());
}

std::string FfmpegMissing() { return "ffmpeg.exe, which is on no folder of the PATH"; }

bool FfmpegInstalled() { return !OnPath("ffmpeg").empty(); }

bool StartEncoder(const std::vector<std::string>& args, bool sound, int output, size_t frameBytes, const std::string& shownPath,
                  std::string& error) {
    Encoder = EncoderState{};
    Encoder.path = shownPath;
    if (Wake == nullptr && (Wake = CreateEventA(nullptr, FALSE, FALSE, nullptr)) == nullptr) {
        error = MessageStart() + "cannot start ffmpeg: " + SystemError(GetLastError());
        return false;
    }
    const std::string program = OnPath(args[0]);
    if (program.empty()) {
        error = MessageStart() + "cannot start ffmpeg: " + args[0] + ".exe is not on the PATH";
        return false;
    }
    HANDLE videoEnd = nullptr, audioEnd = nullptr, messagesEnd = nullptr, nothing = nullptr, outputEnd = nullptr;
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    const DWORD frame = static_cast<DWORD>(frameBytes + 4096);
    bool made = MakeStream(Encoder.video, videoEnd, frame, "video") && MakeStream(Encoder.audio, audioEnd, 65536, "sound") &&
                CreatePipe(&Encoder.messages, &messagesEnd, &inherited, 0) &&
                SetHandleInformation(Encoder.messages, HANDLE_FLAG_INHERIT, 0);
    DWORD why = made ? 0 : GetLastError();
    nothing = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    // A pipe or a device the recording goes straight into: ffmpeg's descriptor 4, a handle of its own.
    if (made && output >= 0) {
        const HANDLE own = reinterpret_cast<HANDLE>(_get_osfhandle(output));
        made = own != INVALID_HANDLE_VALUE &&
               DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &outputEnd, 0, TRUE, DUPLICATE_SAME_ACCESS);
        if (!made) why = GetLastError();
    }
    HANDLE job = made ? CreateJobObjectA(nullptr, nullptr) : nullptr;
    if (made && job == nullptr) why = GetLastError();
    if (job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    // Descriptors 0-4 as the C library hands them on: their count, a flag byte each, a handle each.
    const int count = outputEnd != nullptr ? 5 : 4;
    const HANDLE handed[5] = {videoEnd, nothing, messagesEnd, audioEnd, outputEnd};
    constexpr unsigned char Open = 0x01, Pipe = 0x08, Device = 0x40;
    const unsigned char outputFlag = outputEnd != nullptr && GetFileType(outputEnd) == FILE_TYPE_PIPE ? Open | Pipe : Open | Device;
    const unsigned char flags[5] = {Open | Pipe, Open | Device, Open | Pipe, Open | Pipe, outputFlag};
    std::vector<unsigned char> block(sizeof(int) + count + count * sizeof(HANDLE));
    std::memcpy(block.data(), &count, sizeof count);
    std::memcpy(block.data() + sizeof count, flags, count);
    std::memcpy(block.data() + sizeof count + count, handed, count * sizeof(HANDLE));
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = videoEnd;
    start.hStdOutput = nothing;
    start.hStdError = messagesEnd;
    start.cbReserved2 = static_cast<WORD>(block.size());
    start.lpReserved2 = block.data();
    std::string line;
    for (const std::string& arg : args) line += (line.empty() ? "" : " ") + Quoted(arg);
    PROCESS_INFORMATION started = {};
    if (made && job != nullptr &&
        CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr,
                       &start, &started)) {
        // In its job before it runs a single instruction: nothing it starts escapes the job.
        if (!AssignProcessToJobObject(job, started.hProcess)) {
            why = GetLastError();
            TerminateProcess(started.hProcess, KilledCode);
            WaitForSingleObject(started.hProcess, 5000);
            CloseHandle(started.hProcess);
            started.hProcess = nullptr;
        } else {
            ResumeThread(started.hThread);
        }
        CloseHandle(started.hThread);
    } else if (made && job != nullptr) {
        why = GetLastError();
    }
    for (HANDLE h : {videoEnd, audioEnd, messagesEnd, nothing, outputEnd}) Close(h);
    Encoder.process = started.hProcess;
    if (Encoder.process == nullptr) {
        Close(job);
        CloseEncoder();
        error = MessageStart() + "cannot start ffmpeg: " + SystemError(why);
        return false;
    }
    EncoderJob.store(job);
    // No sound: ffmpeg's descriptor 3 sees its end at once.
    if (!sound) Close(Encoder.audio);
    return true;
}

bool OfferEncoder(EncoderPipe pipe, const void* data, size_t size, size_t& taken, std::string& error) {
    taken = 0;
    Stream& stream = pipe == EncoderPipe::Video ? Encoder.video : Encoder.audio;
    if (stream.pipe == nullptr) {
        taken = size;  // a form without sound takes none
        return true;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (taken < size || stream.busy) {
        if (!stream.busy) {
            // The offer's next part, copied: the write may outlast this call.
            const size_t part = std::min(size - taken, WriteBytes);
            stream.inFlight.assign(bytes + taken, bytes + taken + part);
            stream.write = OVERLAPPED{};
            stream.write.hEvent = stream.written;
            ResetEvent(stream.written);
            if (!WriteFile(stream.pipe, stream.inFlight.data(), static_cast<DWORD>(part), nullptr, &stream.write) &&
                GetLastError() != ERROR_IO_PENDING) {
                error = WriteError(GetLastError());
                return false;
            }
            stream.busy = true;
        }
        DWORD done = 0;
        if (!GetOverlappedResult(stream.pipe, &stream.write, &done, FALSE)) {
            if (GetLastError() == ERROR_IO_INCOMPLETE) return true;  // taken later: the caller offers the same bytes again
            stream.busy = false;
            error = WriteError(GetLastError());
            return false;
        }
        stream.busy = false;
        // A write that began in an earlier call was of the same bytes as this offer's start.
        taken = std::min(size, taken + done);
    }
    return true;
}

void CloseEncoderPipe(EncoderPipe pipe) { Close(pipe == EncoderPipe::Video ? Encoder.video : Encoder.audio); }

bool AwaitEncoder(bool video, bool sound, int ms, int64_t waitingSinceMs, std::string& error) {
    ReadEncoderMessages();
    const int64_t now = EncoderClockMs();
    if (EncoderEnded() || (!Encoder.said.empty() && now - waitingSinceMs >= FailedMs)) {
        error = Ended();
        return false;
    }
    if (now - waitingSinceMs >= StallMs) {
        error = MessageStart() + "ffmpeg stopped taking the recording of " + Encoder.path + " (nothing taken for 5 s)";
        return false;
    }
    // ffmpeg's messages come through an anonymous pipe, which cannot be waited
    // on: they are looked for after each wait, at most `ms` apart.
    HANDLE waitFor[4];
    DWORD count = 0;
    waitFor[count++] = Wake;
    waitFor[count++] = Encoder.process;
    if (video && Encoder.video.busy) waitFor[count++] = Encoder.video.written;
    if (sound && Encoder.audio.busy) waitFor[count++] = Encoder.audio.written;
    if (WaitForMultipleObjects(count, waitFor, FALSE, static_cast<DWORD>(std::max(ms, 0))) == WAIT_FAILED) {
        error = MessageStart() + "cannot write to ffmpeg: " + SystemError(GetLastError());
        return false;
    }
    return true;
}

void WakeEncoderWait() {
    if (Wake != nullptr) SetEvent(Wake);
}

int64_t EncoderClockMs() { return static_cast<int64_t>(GetTickCount64()); }

void CloseEncoderInput() {
    Close(Encoder.video);
    Close(Encoder.audio);
}

bool ReadEncoderMessages(int ms) {
    if (Encoder.messages == nullptr) return false;
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(ms > 0 ? ms : 0);
    for (;;) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(Encoder.messages, nullptr, 0, nullptr, &waiting, nullptr)) {
            // Closed: the wait asked for is spent on ffmpeg's end instead.
            const ULONGLONG now = GetTickCount64();
            if (now < until && Encoder.process != nullptr) WaitForSingleObject(Encoder.process, static_cast<DWORD>(until - now));
            return false;
        }
        if (waiting > 0) {
            char buffer[1024];
            DWORD n = 0;
            if (!ReadFile(Encoder.messages, buffer, std::min<DWORD>(waiting, sizeof buffer), &n, nullptr)) return false;
            const size_t room = MessageBytes - std::min(MessageBytes, Encoder.said.size());
            Encoder.said.append(buffer, std::min<size_t>(room, n));
            continue;
        }
        if (GetTickCount64() >= until) return true;
        Sleep(5);
    }
}

bool EncoderEnded() { return Encoder.process != nullptr && WaitForSingleObject(Encoder.process, 0) == WAIT_OBJECT_0; }

// The processor time of ffmpeg and all it started, in quarter seconds, and
// their bytes read and written; ffmpeg's own as well, where the job's are not
// kept (wine keeps none). Only whole quarter seconds count: a waiting process
// under wine gains a few milliseconds a second, which is no work, while a
// working encoder takes a core.
uint64_t EncoderWork() {
    constexpr uint64_t Quarter = 2500000;  // in 100 ns
    uint64_t time = 0, bytes = 0;
    JOBOBJECT_BASIC_AND_IO_ACCOUNTING_INFORMATION used = {};
    if (const HANDLE job = EncoderJob.load();
        job != nullptr && QueryInformationJobObject(job, JobObjectBasicAndIoAccountingInformation, &used, sizeof used, nullptr)) {
        time += static_cast<uint64_t>(used.BasicInfo.TotalUserTime.QuadPart + used.BasicInfo.TotalKernelTime.QuadPart);
        bytes += used.IoInfo.ReadTransferCount + used.IoInfo.WriteTransferCount;
    }
    if (Encoder.process != nullptr) {
        FILETIME created, exited, kernel, user;
        if (GetProcessTimes(Encoder.process, &created, &exited, &kernel, &user)) time += Ticks(kernel) + Ticks(user);
        IO_COUNTERS io = {};
        if (GetProcessIoCounters(Encoder.process, &io)) bytes += io.ReadTransferCount + io.WriteTransferCount;
    }
    return time / Quarter + bytes;
}

std::string EncoderFailure(const std::string& otherwise) {
    ReadEncoderMessages();
    return EncoderWordsFailure(Encoder.said, Encoder.path, {ENOSPC, EFBIG, EIO, EROFS, EACCES, EPERM, ENOENT, ENOTDIR, EISDIR, ENAMETOOLONG}, otherwise);
}

// Ends ffmpeg and everything it started (helpers it left behind too).
int EndEncoder() {
    if (Encoder.process == nullptr) return 255;
    HANDLE job = EncoderJob.exchange(nullptr);
    if (job != nullptr) {
        TerminateJobObject(job, KilledCode);
        CloseHandle(job);
    }
    // A terminated process ends at once; the bound is for a system that fails to end it.
    WaitForSingleObject(Encoder.process, 10000);
    DWORD code = 255;
    GetExitCodeProcess(Encoder.process, &code);
    Close(Encoder.process);
    return code == STILL_ACTIVE ? 255 : static_cast<int>(code & 0xFF);
}

void CloseEncoder() {
    CloseEncoderInput();
    EndEncoder();
    Close(Encoder.messages);
}

void EndEncoderAtOnce() {
    if (const HANDLE job = EncoderJob.load(); job != nullptr) TerminateJobObject(job, KilledCode);
}
