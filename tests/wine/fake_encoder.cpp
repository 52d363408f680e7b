// A stand-in for ffmpeg.exe in the recorder's tests on Windows (no ffmpeg.exe
// can be had here): started as the recorder starts ffmpeg, it reads the video
// on its standard input and the sound on descriptor 3 to their ends, and
// writes to its last argument (a file: URL) an MP4 whose video track holds as
// many frames as whole frames came (-video_size, -pix_fmt, -framerate), with
// a free box saying how many bytes of each stream came. KORVEL_FAKE_ENCODER makes it misbehave:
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

std::string Be32(uint64_t n) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(n >> (24 - 8 * i));
    return b;
}

std::string Box(const char* type, const std::string& payload) { return Be32(8 + payload.size()) + type + payload; }

// The first value after `name` among the arguments, or "".
std::string Argument(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return "";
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

    unsigned width = 0, height = 0, rate = 0, step = 1;
    std::sscanf(Argument(argc, argv, "-video_size").c_str(), "%ux%u", &width, &height);
    std::sscanf(Argument(argc, argv, "-framerate").c_str(), "%u/%u", &rate, &step);
    const uint64_t frameBytes = Argument(argc, argv, "-pix_fmt") == "rgb24" ? uint64_t{width} * height * 3 : uint64_t{width} * height * 3 / 2;
    const uint64_t frames = frameBytes > 0 ? video / frameBytes : 0;
    const std::string zero4(4, '\0');
    const std::string track =
        Box("trak", Box("mdia", Box("mdhd", zero4 + zero4 + zero4 + Be32(rate) + Be32(frames * step)) +
                                    Box("hdlr", zero4 + zero4 + "vide" + zero4 + zero4 + zero4) +
                                    Box("minf", Box("stbl", Box("stsz", zero4 + zero4 + Be32(frames))))));
    const std::string said = "video=" + std::to_string(video) + " sound=" + std::to_string(sound) + " ";
    const std::string file = Box("ftyp", std::string("isom\0\0\0\0", 8)) + Box("moov", Box("free", said) + track) + Box("mdat", "data");

    std::string name = argv[argc - 1];
    if (name.rfind("file:", 0) == 0) name.erase(0, 5);
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (out == nullptr) return 4;
    std::fwrite(file.data(), 1, file.size(), out);
    return std::fclose(out) == 0 ? 0 : 5;
}
