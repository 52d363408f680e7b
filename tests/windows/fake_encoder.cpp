// A stand-in for ffmpeg.exe in the recorder's tests on Windows (no ffmpeg.exe
// can be had here): started as the recorder starts ffmpeg, it reads the video
// on its standard input and the sound on descriptor 3 to their ends, and
// writes to its last argument (a file: URL) an MP4 of three boxes whose index says how many
// bytes of each came. KORVEL_FAKE_ENCODER makes it misbehave:
//   whole   (or unset) as above
//   fail    says an error and exits 1 at once
//   stall   takes nothing and never ends
//   linger  takes everything, then neither writes nor ends
//   child   starts a child that never ends (its arguments: "sleep" TOKEN), then as whole
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {
uint64_t Drain(int fd) {
    char buffer[65536];
    uint64_t total = 0;
    for (int n; (n = _read(fd, buffer, sizeof buffer)) > 0;) total += static_cast<uint64_t>(n);
    return total;
}

void Box(std::FILE* out, const char* type, const std::string& payload) {
    const uint32_t size = static_cast<uint32_t>(8 + payload.size());
    const unsigned char head[4] = {static_cast<unsigned char>(size >> 24), static_cast<unsigned char>(size >> 16),
                                   static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
    std::fwrite(head, 1, 4, out);
    std::fwrite(type, 1, 4, out);
    std::fwrite(payload.data(), 1, payload.size(), out);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "sleep") == 0) {
        Sleep(INFINITE);
        return 0;
    }
    const char* mode = std::getenv("KORVEL_FAKE_ENCODER");
    const std::string how = mode != nullptr ? mode : "whole";
    if (how == "fail") {
        std::fputs("Conversion failed: the fake encoder was told to\n", stderr);
        return 1;
    }
    if (how == "stall") Sleep(INFINITE);
    if (how == "child") {
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string line = std::string("\"") + self + "\" sleep " + std::getenv("KORVEL_FAKE_ENCODER_TOKEN");
        STARTUPINFOA start = {};
        start.cb = sizeof start;
        PROCESS_INFORMATION child = {};
        if (!CreateProcessA(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &child)) return 3;
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    _setmode(0, _O_BINARY);
    uint64_t sound = 0;
    std::thread soundReader([&sound] { sound = Drain(3); });
    const uint64_t video = Drain(0);
    soundReader.join();
    if (how == "linger") Sleep(INFINITE);
    std::string name = argv[argc - 1];
    if (name.rfind("file:", 0) == 0) name.erase(0, 5);
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (out == nullptr) return 4;
    Box(out, "ftyp", "isom\0\0\0\0");
    Box(out, "moov", "video=" + std::to_string(video) + " sound=" + std::to_string(sound));
    Box(out, "mdat", "data");
    return std::fclose(out) == 0 ? 0 : 5;
}
