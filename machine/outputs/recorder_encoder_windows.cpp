// The encoder process on Windows (recorder_encoder.h; recorder_encoder.cpp is
// the POSIX one): ffmpeg.exe found on the PATH, started with CreateProcess,
// the video on its standard input and the sound on its descriptor 3 (handed to
// it as the C library hands descriptors to a child, through STARTUPINFO's
// lpReserved2), each a pipe that this side writes with overlapped writes that
// are never waited on without bound. It has a hidden console of its own, so
// that Ctrl+C in the run's console reaches only the run, which then finishes
// the recording; and it runs in a job object that ends it and everything it
// started with the recording, or with this process however it ends.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "machine/outputs/message_name.h"
#include "machine/outputs/recorder.h"
#include "machine/outputs/recorder_encoder.h"

namespace {
// ffmpeg that takes nothing for this long has stopped (a stopped process, a disk it waits on).
constexpr int StallMs = 5000;
// ffmpeg that has said an error and takes nothing for this long has failed.
constexpr int FailedMs = 300;
// What is kept of ffmpeg's messages: the first lines say what went wrong.
constexpr size_t MessageBytes = 4096;
// An encoder killed with its job ends with this, as one killed by SIGKILL does on Linux.
constexpr UINT KilledCode = 128 + 9;

struct Stream {
    HANDLE pipe = nullptr;      // this side's end (overlapped)
    HANDLE written = nullptr;   // its write's event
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

void Close(Stream& stream) {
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

// Writes everything, waiting for the pipe at most StallMs at a time, and no
// longer once ffmpeg has ended or said it failed. On the recorder's thread,
// the only reader of ffmpeg's messages while it runs.
bool WriteAll(Stream& stream, const void* data, size_t size, std::string& error) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const std::string ended = MessageStart() + "ffmpeg ended before the recording of " + Encoder.path + " did";
    while (size > 0) {
        OVERLAPPED write = {};
        write.hEvent = stream.written;
        ResetEvent(stream.written);
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 24));
        DWORD done = 0;
        if (!WriteFile(stream.pipe, p, chunk, nullptr, &write) && GetLastError() != ERROR_IO_PENDING) {
            const DWORD why = GetLastError();
            error = why == ERROR_NO_DATA || why == ERROR_BROKEN_PIPE ? EncoderFailure(ended)
                                                                     : MessageStart() + "cannot write to ffmpeg: " + SystemError(why);
            return false;
        }
        const ULONGLONG since = GetTickCount64();
        while (WaitForSingleObject(stream.written, 100) == WAIT_TIMEOUT) {
            const ULONGLONG waited = GetTickCount64() - since;
            ReadEncoderMessages();
            std::string why;
            if (EncoderEnded() || (!Encoder.said.empty() && waited >= FailedMs)) why = EncoderFailure(ended);
            else if (waited >= StallMs) why = MessageStart() + "ffmpeg stopped taking the recording of " + Encoder.path + " (nothing taken for 5 s)";
            if (!why.empty()) {
                CancelIoEx(stream.pipe, &write);
                GetOverlappedResult(stream.pipe, &write, &done, TRUE);
                error = why;
                return false;
            }
        }
        if (!GetOverlappedResult(stream.pipe, &write, &done, FALSE)) {
            error = EncoderFailure(ended);
            return false;
        }
        p += done;
        size -= done;
    }
    return true;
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
}  // namespace

bool FfmpegInstalled() { return !OnPath("ffmpeg").empty(); }

std::string FfmpegMissing() { return "ffmpeg.exe, which is on no folder of the PATH"; }

bool StartEncoder(const std::vector<std::string>& args, bool sound, size_t frameBytes, const std::string& path, std::string& error) {
    Encoder = EncoderState{};
    Encoder.path = path;
    const std::string program = OnPath(args[0]);
    if (program.empty()) {
        error = MessageStart() + "cannot start ffmpeg: " + args[0] + ".exe is not on the PATH";
        return false;
    }
    HANDLE videoEnd = nullptr, audioEnd = nullptr, messagesEnd = nullptr, nothing = nullptr;
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    const DWORD frame = static_cast<DWORD>(frameBytes + 4096);
    bool made = MakeStream(Encoder.video, videoEnd, frame, "video") && MakeStream(Encoder.audio, audioEnd, 65536, "sound") &&
                CreatePipe(&Encoder.messages, &messagesEnd, &inherited, 0) &&
                SetHandleInformation(Encoder.messages, HANDLE_FLAG_INHERIT, 0);
    nothing = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    HANDLE job = made ? CreateJobObjectA(nullptr, nullptr) : nullptr;
    if (job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    // Descriptors 0-3 as the C library hands them on: their count, a flag byte each, a handle each.
    const HANDLE handed[4] = {videoEnd, nothing, messagesEnd, audioEnd};
    constexpr unsigned char Open = 0x01, Pipe = 0x08, Device = 0x40;
    const unsigned char flags[4] = {Open | Pipe, Open | Device, Open | Pipe, Open | Pipe};
    std::vector<unsigned char> block(sizeof(int) + 4 + 4 * sizeof(HANDLE));
    const int count = 4;
    std::memcpy(block.data(), &count, sizeof count);
    std::memcpy(block.data() + sizeof count, flags, 4);
    std::memcpy(block.data() + sizeof count + 4, handed, sizeof handed);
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
    DWORD why = 0;
    if (made && job != nullptr &&
        CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr,
                       &start, &started)) {
        // In its job before it runs a single instruction: nothing it starts escapes the job.
        if (!AssignProcessToJobObject(job, started.hProcess)) {
            why = GetLastError();
            TerminateProcess(started.hProcess, KilledCode);
            CloseHandle(started.hProcess);
            started.hProcess = nullptr;
        } else {
            ResumeThread(started.hThread);
        }
        CloseHandle(started.hThread);
    } else {
        why = GetLastError();
    }
    for (HANDLE h : {videoEnd, audioEnd, messagesEnd, nothing}) Close(h);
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

bool WriteEncoderSound(const void* data, size_t size, std::string& error) {
    return Encoder.audio.pipe == nullptr || WriteAll(Encoder.audio, data, size, error);
}

bool WriteEncoderVideo(const void* data, size_t size, std::string& error) { return WriteAll(Encoder.video, data, size, error); }

void CloseEncoderInput() {
    Close(Encoder.video);
    Close(Encoder.audio);
}

bool ReadEncoderMessages(int ms) {
    if (Encoder.messages == nullptr) return false;
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(ms > 0 ? ms : 0);
    for (;;) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(Encoder.messages, nullptr, 0, nullptr, &waiting, nullptr)) return false;  // closed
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

// The processor time of ffmpeg and all it started, in 100 ns.
uint64_t EncoderTicks() {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION used = {};
    const HANDLE job = EncoderJob.load();
    if (job == nullptr || !QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &used, sizeof used, nullptr)) return 0;
    return static_cast<uint64_t>(used.TotalUserTime.QuadPart + used.TotalKernelTime.QuadPart);
}

std::string EncoderFailure(const std::string& otherwise) {
    ReadEncoderMessages();
    const std::string& said = Encoder.said;
    for (const int e : {ENOSPC, EFBIG, EIO, EROFS, EACCES, EPERM, ENOENT, ENOTDIR, EISDIR, ENAMETOOLONG})
        if (said.find(std::strerror(e)) != std::string::npos) return MessageStart() + "cannot write " + Encoder.path + ": " + std::strerror(e);
    size_t start = said.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return otherwise;
    const std::string line = said.substr(start, said.find_first_of("\r\n", start) - start);
    return MessageStart() + "ffmpeg could not write " + Encoder.path + ": " + line;
}

// Ends ffmpeg and everything it started (helpers it left behind too).
int EndEncoder() {
    if (Encoder.process == nullptr) return 255;
    HANDLE job = EncoderJob.exchange(nullptr);
    if (job != nullptr) {
        TerminateJobObject(job, KilledCode);
        CloseHandle(job);
    }
    WaitForSingleObject(Encoder.process, INFINITE);
    DWORD code = 255;
    GetExitCodeProcess(Encoder.process, &code);
    Close(Encoder.process);
    return static_cast<int>(code & 0xFF);
}

void CloseEncoder() {
    CloseEncoderInput();
    EndEncoder();
    Close(Encoder.messages);
}

void EndEncoderAtOnce() {
    if (const HANDLE job = EncoderJob.load(); job != nullptr) TerminateJobObject(job, KilledCode);
}
