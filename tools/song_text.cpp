#include "song_text.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <map>
#include <sstream>

namespace {
constexpr size_t HeaderBytes = 43;
constexpr size_t SongStart = 151;
constexpr size_t PatternBytes = 576;
constexpr size_t OrderEntries = 35;
constexpr const char* NoteNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};

// An operator's register fields: (name, register byte within the operator's three, shift, width).
struct Field {
    const char* name;
    int byte;  // 0: group 20h, 1: group 40h, 2: group 60h, 3: group 80h, 4: group E0h
    int shift;
    int bits;
};
constexpr Field OperatorFields[] = {
    {"tremolo", 0, 7, 1}, {"vibrato", 0, 6, 1}, {"sustain", 0, 5, 1},      {"ksr", 0, 4, 1},
    {"mult", 0, 0, 4},    {"ksl", 1, 6, 2},     {"level", 1, 0, 6},        {"attack", 2, 4, 4},
    {"decay", 2, 0, 4},   {"sustainlevel", 3, 4, 4}, {"release", 3, 0, 4}, {"wave", 4, 0, 8},
};
// Where an operator's five registers lie in the 12-byte instrument record.
constexpr int CarrierBytes[5] = {0, 2, 4, 6, 9};
constexpr int ModulatorBytes[5] = {1, 3, 5, 7, 10};

std::string Hex(uint8_t v) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", v);
    return text;
}

std::string CellText(uint8_t v) {
    if (v == 0) return "---";
    if (v == 0xFF) return "END";
    if (v <= 96) return std::string(NoteNames[(v - 1) % 12]) + static_cast<char>('0' + (v - 1) / 12);
    return "$" + Hex(v);
}

bool ParseNumber(std::string_view text, int base, unsigned& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

bool ParseCell(std::string_view text, uint8_t& value) {
    unsigned v = 0;
    if (text == "---") value = 0;
    else if (text == "END") value = 0xFF;
    else if (text.size() == 3 && text[0] == '$' && ParseNumber(text.substr(1), 16, v)) value = static_cast<uint8_t>(v);
    else {
        if (text.size() != 3 || text[2] < '0' || text[2] > '7') return false;
        for (int s = 0; s < 12; ++s)
            if (text.substr(0, 2) == NoteNames[s]) {
                value = static_cast<uint8_t>((text[2] - '0') * 12 + s + 1);
                return true;
            }
        return false;
    }
    return true;
}

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size() || line[i] == '#') break;
        size_t j = i;
        if (line[i] == '"') {
            j = line.find('"', i + 1);
            if (j == std::string_view::npos) j = line.size() - 1;
            ++j;
        } else {
            while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        }
        words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

std::string OperatorText(const uint8_t* record, const int* bytes) {
    std::string text;
    for (const Field& f : OperatorFields) {
        const unsigned v = (record[bytes[f.byte]] >> f.shift) & ((1u << f.bits) - 1);
        text += " " + std::string(f.name) + "=" + std::to_string(v);
    }
    return text;
}
}  // namespace

std::string PrintSongText(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> song = file;
    if (song.size() < SongStart) song.resize(SongStart, 0);  // as the loader sees a short file
    std::ostringstream out;
    bool printable = true;
    for (size_t i = 0; i < 8; ++i) printable = printable && song[i] >= 0x20 && song[i] < 0x7F && song[i] != '"';
    if (printable) {
        out << "name \"" << std::string(song.begin(), song.begin() + 8) << "\"\n";
    } else {
        out << "header";
        for (size_t i = 0; i < 8; ++i) out << ' ' << Hex(song[i]);
        out << '\n';
    }
    size_t entries = OrderEntries;
    while (entries > 0 && song[8 + entries - 1] == 0xFF) --entries;
    out << "order";
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t v = song[8 + i];
        out << ' ' << (v == 0xFF ? std::string("end") : std::to_string(v));
    }
    out << "\n";
    for (int ch = 0; ch < 9; ++ch) {
        const uint8_t* record = song.data() + HeaderBytes + ch * 12;
        out << "\ninstrument " << ch << "\n";
        out << "  modulator" << OperatorText(record, ModulatorBytes) << "\n";
        out << "  carrier  " << OperatorText(record, CarrierBytes) << "\n";
        out << "  channel   feedback=" << ((record[8] >> 1) & 7) << " connection=" << (record[8] & 1);
        if (record[8] >> 4) out << " upper=" << (record[8] >> 4);
        if (record[11]) out << " spare=" << unsigned(record[11]);
        out << "\n";
    }
    const size_t patterns = (song.size() - SongStart) / PatternBytes;
    for (size_t p = 0; p < patterns; ++p) {
        out << "\npattern " << p << "\n";
        out << "#  kick  snare hat  bass chord chord chord lead  echo\n";
        for (size_t r = 0; r < 64; ++r) {
            const uint8_t* row = song.data() + SongStart + p * PatternBytes + r * 9;
            char number[4];
            std::snprintf(number, sizeof number, "%02zu", r + 1);
            out << "  " << number;
            for (int c = 0; c < 9; ++c) out << ' ' << CellText(row[c]);
            out << "\n";
        }
    }
    const size_t tail = SongStart + patterns * PatternBytes;
    if (tail < song.size()) {
        out << "\ntail";
        for (size_t i = tail; i < song.size(); ++i) out << ' ' << Hex(song[i]);
        out << "\n";
    }
    return out.str();
}

bool ParseSongText(std::string_view text, std::vector<uint8_t>& song, std::string& error) {
    std::vector<uint8_t> head(SongStart, 0);
    std::map<unsigned, std::array<uint8_t, PatternBytes>> patterns;
    std::vector<uint8_t> tail;
    for (size_t i = 0; i < OrderEntries; ++i) head[8 + i] = 0xFF;
    int instrument = -1;
    std::array<uint8_t, PatternBytes>* pattern = nullptr;
    size_t lineNumber = 0;
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(lineNumber) + ": " + what;
        return false;
    };
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        ++lineNumber;
        const std::vector<std::string_view> w = Words(line);
        if (w.empty()) continue;
        const std::string_view key = w[0];
        unsigned v = 0;
        if (key == "name") {
            if (w.size() != 2 || w[1].size() < 2 || w[1].front() != '"' || w[1].back() != '"' || w[1].size() > 10)
                return fail("name takes up to eight characters in quotes");
            const std::string_view name = w[1].substr(1, w[1].size() - 2);
            for (size_t i = 0; i < 8; ++i) head[i] = i < name.size() ? static_cast<uint8_t>(name[i]) : ' ';
        } else if (key == "header") {
            if (w.size() != 9) return fail("header takes eight hex bytes");
            for (size_t i = 0; i < 8; ++i) {
                if (!ParseNumber(w[i + 1], 16, v) || v > 255) return fail("not a hex byte: " + std::string(w[i + 1]));
                head[i] = static_cast<uint8_t>(v);
            }
        } else if (key == "order") {
            if (w.size() - 1 > OrderEntries) return fail("the order list holds at most 35 entries");
            for (size_t i = 1; i < w.size(); ++i) {
                if (w[i] == "end") v = 0xFF;
                else if (!ParseNumber(w[i], 10, v) || v > 255) return fail("not a pattern number: " + std::string(w[i]));
                head[8 + i - 1] = static_cast<uint8_t>(v);
            }
        } else if (key == "instrument") {
            if (w.size() < 2 || !ParseNumber(w[1], 10, v) || v > 8) return fail("instrument takes a channel 0-8");
            instrument = static_cast<int>(v);
            pattern = nullptr;
        } else if (key == "modulator" || key == "carrier" || key == "channel") {
            if (instrument < 0) return fail(std::string(key) + " outside an instrument");
            uint8_t* record = head.data() + HeaderBytes + instrument * 12;
            for (size_t i = 1; i < w.size(); ++i) {
                const size_t eq = w[i].find('=');
                if (eq == std::string_view::npos || !ParseNumber(w[i].substr(eq + 1), 10, v))
                    return fail("expected field=number: " + std::string(w[i]));
                const std::string_view field = w[i].substr(0, eq);
                bool known = false;
                auto put = [&](uint8_t& byte, int shift, int bits) {
                    known = true;
                    if (v >= (1u << bits)) return false;
                    const unsigned mask = ((1u << bits) - 1) << shift;
                    byte = static_cast<uint8_t>((byte & ~mask) | (v << shift));
                    return true;
                };
                bool fits = true;
                if (key == "channel") {
                    if (field == "feedback") fits = put(record[8], 1, 3);
                    else if (field == "connection") fits = put(record[8], 0, 1);
                    else if (field == "upper") fits = put(record[8], 4, 4);
                    else if (field == "spare") fits = put(record[11], 0, 8);
                } else {
                    const int* bytes = key == "carrier" ? CarrierBytes : ModulatorBytes;
                    for (const Field& f : OperatorFields)
                        if (field == f.name) fits = put(record[bytes[f.byte]], f.shift, f.bits);
                }
                if (!known) return fail("unknown field " + std::string(field));
                if (!fits) return fail("value too large for " + std::string(field));
            }
        } else if (key == "pattern") {
            if (w.size() != 2 || !ParseNumber(w[1], 10, v) || v > 255) return fail("pattern takes a number 0-255");
            if (patterns.count(v)) return fail("pattern " + std::to_string(v) + " twice");
            pattern = &patterns[v];
            pattern->fill(0);
            instrument = -1;
        } else if (key == "tail") {
            for (size_t i = 1; i < w.size(); ++i) {
                if (!ParseNumber(w[i], 16, v) || v > 255) return fail("not a hex byte: " + std::string(w[i]));
                tail.push_back(static_cast<uint8_t>(v));
            }
        } else if (ParseNumber(key, 10, v)) {
            if (pattern == nullptr) return fail("a row outside a pattern");
            if (v < 1 || v > 64) return fail("rows are numbered 1-64");
            if (w.size() != 10) return fail("a row has nine cells");
            for (size_t c = 0; c < 9; ++c) {
                uint8_t cell = 0;
                if (!ParseCell(w[c + 1], cell)) return fail("not a note: " + std::string(w[c + 1]));
                (*pattern)[(v - 1) * 9 + c] = cell;
            }
        } else {
            return fail("unknown line: " + std::string(key));
        }
    }
    song = head;
    const unsigned count = patterns.empty() ? 0 : patterns.rbegin()->first + 1;
    song.resize(SongStart + count * PatternBytes, 0);
    for (const auto& [number, bytes] : patterns)
        std::copy(bytes.begin(), bytes.end(), song.begin() + SongStart + number * PatternBytes);
    song.insert(song.end(), tail.begin(), tail.end());
    return true;
}
