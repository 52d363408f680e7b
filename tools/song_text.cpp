/*
 * Converts between a song file's bytes and its line-based text. Parsing splits each line into
 * words, picks a handler by the first word and lets it change a SongDraft, which also remembers
 * the instrument or pattern that later lines belong to; the draft becomes one byte vector only
 * after the last line. Printing walks the bytes in file order: name, order list, instruments,
 * whole patterns, leftover bytes. Both directions share the field tables and note names, so a
 * change to a table alters what is printed and what is accepted together.
 */
#include "song_text.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <map>
#include <sstream>

#include "music/song_format.h"

namespace {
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
// Together with CarrierBytes and the channel line's bytes 8 and 11, this accounts for all twelve
// bytes of a record exactly once, so every byte has a place in the text.
constexpr int ModulatorBytes[5] = {1, 3, 5, 7, 10};

// The channel line's fields: (name, byte of the instrument record, shift, width,
// printed even when 0). Byte 8 is register C0h; byte 11 is spare.
struct ChannelField {
    const char* name;
    int byte;
    int shift;
    int bits;
    bool always;
};
constexpr ChannelField ChannelFields[] = {
    {"feedback", 8, 1, 3, true}, {"connection", 8, 0, 1, true}, {"upper", 8, 4, 4, false}, {"spare", 11, 0, 8, false},
};

std::string Hex(uint8_t v) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", v);
    return text;
}

// Notes count up from 1 in twelve steps per octave: 49 gives index 48 % 12 = 0 and octave 48 / 12
// = 4, so "C-4". Values 97 to 254 have no note name and come out as hex, 97 as "$61", so that they
// survive the round trip.
std::string CellText(uint8_t v) {
    if (v == 0) return "---";
    if (v == 0xFF) return "END";
    if (v <= 96) return std::string(NoteNames[(v - 1) % 12]) + static_cast<char>('0' + (v - 1) / 12);
    return "$" + Hex(v);
}

// Succeeds only if the whole text is a number: empty text, a sign, a "0x" prefix, trailing
// characters or overflow all fail. A partial match such as "12x" still stores 12 in value, so
// callers must look at the result before using it.
bool ParseNumber(std::string_view text, int base, unsigned& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

// Reverses CellText; value is written only on success. Every cell is three characters long, and
// the octave digit stops at 7 because B-7 is 7 * 12 + 11 + 1 = 96, the highest note.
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

// The words are views into the caller's line, so they are valid only while that string stays
// unchanged.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        // A # begins a comment only at the start of a word, which keeps the sharp in "C#4" part of
        // the note.
        if (i >= line.size() || line[i] == '#') break;
        size_t j = i;
        // A quoted word keeps its quotes and may hold spaces or #. Without a closing quote it runs
        // to the end of the line, and NameLine then rejects it because the last quote is missing.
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
        // Shifts the field down to bit 0 and masks off its neighbours: from a byte of BFh, ksl is
        // BFh >> 6 = 2 and level is BFh & 3Fh = 63.
        const unsigned v = (record[bytes[f.byte]] >> f.shift) & ((1u << f.bits) - 1);
        text += " " + std::string(f.name) + "=" + std::to_string(v);
    }
    return text;
}

std::string ChannelText(const uint8_t* record) {
    std::string text;
    for (const ChannelField& f : ChannelFields) {
        const unsigned v = (record[f.byte] >> f.shift) & ((1u << f.bits) - 1);
        // A field left out here is 0, and ParseSongText starts from zeroed records, so parsing
        // restores it without a mention.
        if (f.always || v != 0) text += " " + std::string(f.name) + "=" + std::to_string(v);
    }
    return text;
}

// The song as its lines build it up, and where the lines after go.
struct SongDraft {
    // Always PatternsStart bytes long, so the line handlers can write at fixed offsets without
    // resizing.
    std::vector<uint8_t> head;  // name, order list and instruments
    std::map<unsigned, std::array<uint8_t, PatternBytes>> patterns;
    std::vector<uint8_t> tail;
    // At most one of instrument and pattern is set, since starting either clears the other; -1 and
    // nullptr mean none. The pattern pointer stays valid as more patterns are added because
    // std::map does not move its elements.
    int instrument = -1;        // the channel a modulator, carrier or channel line sets
    std::array<uint8_t, PatternBytes>* pattern = nullptr;  // the pattern a row line fills
};
using Line = std::vector<std::string_view>;
// Takes one line into the draft: empty when it is taken, otherwise what is wrong with it.
using LineParser = std::string (*)(const Line& w, SongDraft& draft);

std::string NameLine(const Line& w, SongDraft& draft) {
    // The extra 2 allows for the quotes that Words leaves on. The minimum size of 2 rejects a lone
    // quote, which would otherwise count as both the opening and the closing one.
    if (w.size() != 2 || w[1].size() < 2 || w[1].front() != '"' || w[1].back() != '"' || w[1].size() > SongNameBytes + 2)
        return "name takes up to eight characters in quotes";
    const std::string_view name = w[1].substr(1, w[1].size() - 2);
    for (size_t i = 0; i < SongNameBytes; ++i) draft.head[i] = i < name.size() ? static_cast<uint8_t>(name[i]) : ' ';
    return "";
}

std::string HeaderLine(const Line& w, SongDraft& draft) {
    if (w.size() != SongNameBytes + 1) return "header takes eight hex bytes";
    for (size_t i = 0; i < SongNameBytes; ++i) {
        unsigned v = 0;
        if (!ParseNumber(w[i + 1], 16, v) || v > 255) return "not a hex byte: " + std::string(w[i + 1]);
        draft.head[i] = static_cast<uint8_t>(v);
    }
    return "";
}

std::string OrderLine(const Line& w, SongDraft& draft) {
    if (w.size() - 1 > OrderListLength) return "the order list holds at most 35 entries";
    for (size_t i = 1; i < w.size(); ++i) {
        unsigned v = EndMarker;
        // The word "end" skips the number parsing and keeps the preset EndMarker, so an end marker
        // can also stand between pattern numbers.
        if (w[i] != "end" && (!ParseNumber(w[i], 10, v) || v > 255)) return "not a pattern number: " + std::string(w[i]);
        draft.head[SongNameBytes + i - 1] = static_cast<uint8_t>(v);
    }
    return "";
}

std::string InstrumentLine(const Line& w, SongDraft& draft) {
    unsigned v = 0;
    if (w.size() < 2 || !ParseNumber(w[1], 10, v) || v >= SongChannels) return "instrument takes a channel 0-8";
    draft.instrument = static_cast<int>(v);
    draft.pattern = nullptr;
    return "";
}

// A modulator, carrier or channel line: field=number pairs into the current instrument.
std::string RegisterLine(const Line& w, SongDraft& draft) {
    const std::string_view key = w[0];
    if (draft.instrument < 0) return std::string(key) + " outside an instrument";
    // The range check in InstrumentLine keeps this pointer inside the head.
    uint8_t* record = draft.head.data() + SongHeaderBytes + draft.instrument * InstrumentBytes;
    for (size_t i = 1; i < w.size(); ++i) {
        const size_t eq = w[i].find('=');
        unsigned v = 0;
        if (eq == std::string_view::npos || !ParseNumber(w[i].substr(eq + 1), 10, v))
            return "expected field=number: " + std::string(w[i]);
        const std::string_view field = w[i].substr(0, eq);
        uint8_t* byte = nullptr;
        int shift = 0, bits = 0;
        if (key == "channel") {
            for (const ChannelField& f : ChannelFields)
                if (field == f.name) byte = &record[f.byte], shift = f.shift, bits = f.bits;
        } else {
            const int* bytes = key == "carrier" ? CarrierBytes : ModulatorBytes;
            for (const Field& f : OperatorFields)
                if (field == f.name) byte = &record[bytes[f.byte]], shift = f.shift, bits = f.bits;
        }
        if (byte == nullptr) return "unknown field " + std::string(field);
        // Must come before the shift below, or an oversized value would spill into the
        // neighbouring field of the same byte.
        if (v >= (1u << bits)) return "value too large for " + std::string(field);
        // Replaces only this field's bits, so fields sharing a byte can come in any order: with
        // level=63 already stored as 3Fh, ksl=2 has the mask C0h and makes the byte BFh. A field
        // given twice keeps the last value.
        const unsigned mask = ((1u << bits) - 1) << shift;
        *byte = static_cast<uint8_t>((*byte & ~mask) | (v << shift));
    }
    return "";
}

std::string PatternLine(const Line& w, SongDraft& draft) {
    unsigned v = 0;
    if (w.size() != 2 || !ParseNumber(w[1], 10, v) || v > 255) return "pattern takes a number 0-255";
    if (draft.patterns.count(v)) return "pattern " + std::to_string(v) + " twice";
    draft.pattern = &draft.patterns[v];
    // Rows that no later line fills stay 0, the empty cell.
    draft.pattern->fill(0);
    draft.instrument = -1;
    return "";
}

std::string TailLine(const Line& w, SongDraft& draft) {
    for (size_t i = 1; i < w.size(); ++i) {
        unsigned v = 0;
        if (!ParseNumber(w[i], 16, v) || v > 255) return "not a hex byte: " + std::string(w[i]);
        draft.tail.push_back(static_cast<uint8_t>(v));
    }
    return "";
}

// A row of the current pattern: its number, then a cell for each channel.
std::string RowLine(const Line& w, SongDraft& draft) {
    unsigned v = 0;
    // The result can be ignored: LineParserFor chooses this handler only after the same word has
    // parsed as a number.
    ParseNumber(w[0], 10, v);
    if (draft.pattern == nullptr) return "a row outside a pattern";
    // The lower bound also protects the index below, where v - 1 would wrap around for row 0. Row
    // 3, channel 4 lands at (3 - 1) * 9 + 4 = 22.
    if (v < 1 || v > PatternRows) return "rows are numbered 1-64";
    if (w.size() != SongChannels + 1) return "a row has nine cells";
    for (size_t c = 0; c < SongChannels; ++c) {
        uint8_t cell = 0;
        if (!ParseCell(w[c + 1], cell)) return "not a note: " + std::string(w[c + 1]);
        (*draft.pattern)[(v - 1) * SongChannels + c] = cell;
    }
    return "";
}

std::string UnknownLine(const Line& w, SongDraft&) { return "unknown line: " + std::string(w[0]); }

// The kinds of line, by their first word; a line that starts with a number is a row.
struct LineKind {
    const char* key;
    LineParser parse;
};
constexpr LineKind LineKinds[] = {
    {"name", NameLine},         {"header", HeaderLine},       {"order", OrderLine},
    {"instrument", InstrumentLine}, {"modulator", RegisterLine}, {"carrier", RegisterLine},
    {"channel", RegisterLine},  {"pattern", PatternLine},     {"tail", TailLine},
};

// Never returns null: a first word that is neither a key nor a number gets UnknownLine, which
// reports it as an error.
LineParser LineParserFor(std::string_view key) {
    for (const LineKind& kind : LineKinds)
        if (key == kind.key) return kind.parse;
    unsigned row = 0;
    return ParseNumber(key, 10, row) ? RowLine : UnknownLine;
}
}  // namespace

std::string PrintSongText(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> song = file;
    if (song.size() < PatternsStart) song.resize(PatternsStart, 0);  // as the loader sees a short file
    std::ostringstream out;
    bool printable = true;
    // The quote is excluded because it would end the quoted word early when parsed; a name with
    // such a byte is written as a hex header line instead.
    for (size_t i = 0; i < SongNameBytes; ++i) printable = printable && song[i] >= 0x20 && song[i] < 0x7F && song[i] != '"';
    if (printable) {
        out << "name \"" << std::string(song.begin(), song.begin() + SongNameBytes) << "\"\n";
    } else {
        out << "header";
        for (size_t i = 0; i < SongNameBytes; ++i) out << ' ' << Hex(song[i]);
        out << '\n';
    }
    // Drops the end markers at the tail of the list, since the parser presets every entry to
    // EndMarker. Those before the last pattern number must be printed as "end" to keep later
    // entries in position.
    size_t entries = OrderListLength;
    while (entries > 0 && song[SongNameBytes + entries - 1] == EndMarker) --entries;
    out << "order";
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t v = song[SongNameBytes + i];
        out << ' ' << (v == EndMarker ? std::string("end") : std::to_string(v));
    }
    out << "\n";
    for (uint32_t ch = 0; ch < SongChannels; ++ch) {
        const uint8_t* record = song.data() + SongHeaderBytes + ch * InstrumentBytes;
        out << "\ninstrument " << ch << "\n";
        out << "  modulator" << OperatorText(record, ModulatorBytes) << "\n";
        out << "  carrier  " << OperatorText(record, CarrierBytes) << "\n";
        out << "  channel  " << ChannelText(record) << "\n";
    }
    // Rounds down, so bytes that don't fill a whole pattern go to the tail line: 600 bytes after
    // the instruments make one pattern of 576 and a tail of 24.
    const size_t patterns = (song.size() - PatternsStart) / PatternBytes;
    for (size_t p = 0; p < patterns; ++p) {
        out << "\npattern " << p << "\n";
        // Starts with #, so the parser skips this heading.
        out << "#  kick  snare hat  bass chord chord chord lead  echo\n";
        for (size_t r = 0; r < PatternRows; ++r) {
            const uint8_t* row = song.data() + PatternsStart + p * PatternBytes + r * SongChannels;
            char number[4];
            std::snprintf(number, sizeof number, "%02zu", r + 1);
            out << "  " << number;
            for (uint32_t c = 0; c < SongChannels; ++c) out << ' ' << CellText(row[c]);
            out << "\n";
        }
    }
    const size_t tail = PatternsStart + patterns * PatternBytes;
    if (tail < song.size()) {
        out << "\ntail";
        for (size_t i = tail; i < song.size(); ++i) out << ' ' << Hex(song[i]);
        out << "\n";
    }
    return out.str();
}

bool ParseSongText(std::string_view text, std::vector<uint8_t>& song, std::string& error) {
    SongDraft draft;
    draft.head.assign(PatternsStart, 0);
    // Entries the order line doesn't give must read as the end of the list; left at 0 they would
    // name pattern 0.
    for (size_t i = 0; i < OrderListLength; ++i) draft.head[SongNameBytes + i] = EndMarker;
    size_t lineNumber = 0;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        ++lineNumber;
        const std::vector<std::string_view> w = Words(line);
        if (w.empty()) continue;
        const std::string wrong = LineParserFor(w[0])(w, draft);
        if (!wrong.empty()) {
            // song_compiler cuts off the leading "line ", so this prefix must keep its five
            // characters. The caller's song is not touched on failure.
            error = "line " + std::to_string(lineNumber) + ": " + wrong;
            return false;
        }
    }
    song = draft.head;
    // The map is sorted, so its last key is the highest number. Patterns 0 and 3 alone give a
    // count of 4, with 1 and 2 filled with zeros, because a pattern's number is its position in
    // the file.
    const unsigned count = draft.patterns.empty() ? 0 : draft.patterns.rbegin()->first + 1;
    song.resize(PatternsStart + count * PatternBytes, 0);
    for (const auto& [number, bytes] : draft.patterns)
        std::copy(bytes.begin(), bytes.end(), song.begin() + PatternsStart + number * PatternBytes);
    // Goes in last, so the tail follows the final pattern wherever its line stood in the text.
    song.insert(song.end(), draft.tail.begin(), draft.tail.end());
    return true;
}
