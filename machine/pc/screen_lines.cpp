#include "machine/pc/screen_lines.h"

#include <algorithm>

namespace {
struct ScreenLinesState {
    bool watching = false;
    ScreenLinesListener listener = nullptr;
    std::string drawn;                   // the glyphs looked up since the last frame
    std::vector<std::string> lines;      // on screen now, the newest first
    uint64_t since = 0;                  // when the lines on screen came
    uint64_t frames = 0;                 // the frames that have shown them
    uint64_t landed = UINT64_MAX;        // when the newest of them stood whole
    std::vector<ScreenLinesCue> cues;    // those that have left
    std::string told;                    // the readable lines the listener was last told
};
ScreenLinesState Lines;

std::string CueText(const std::vector<std::string>& newestFirst) {
    std::string text;
    for (auto line = newestFirst.rbegin(); line != newestFirst.rend(); ++line) text += (text.empty() ? "" : "\n") + *line;
    return text;
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The lines on screen now are `drawn` split into a new line and the longest
// run of the lines before it that it ends with (the newest of those may go:
// a roll cut short by a key draws the next line in its place).
std::vector<std::string> SplitDrawn(const std::string& drawn, const std::vector<std::string>& before) {
    for (size_t keep = 0; keep <= before.size(); ++keep) {
        std::string tail;
        for (size_t i = keep; i < before.size(); ++i) tail += before[i];
        if (!EndsWith(drawn, tail)) continue;
        // The last zoom frame of a group is drawn over by its first hold frame before either is shown.
        std::string_view line(drawn.data(), drawn.size() - tail.size());
        while (!tail.empty() && EndsWith(line, tail)) line.remove_suffix(tail.size());
        std::vector<std::string> now;
        if (!line.empty()) now.emplace_back(line);
        now.insert(now.end(), before.begin() + static_cast<std::ptrdiff_t>(keep), before.end());
        return now;
    }
    return {drawn};
}

// The listener is told the lines as the captions have them (ReadableCues), at each change, and
// the newest line when one came: lines that are the first of those before are none.
void Tell(uint64_t time, std::string text) {
    if (Lines.listener == nullptr || text == Lines.told) return;
    const bool came = !text.empty() && (Lines.told.size() <= text.size() || Lines.told.compare(0, text.size(), text) != 0 ||
                                        Lines.told[text.size()] != '\n');
    Lines.told = std::move(text);
    const size_t last = Lines.told.rfind('\n');
    Lines.listener(time, Lines.told,
                   came ? std::string_view(Lines.told).substr(last == std::string::npos ? 0 : last + 1) : std::string_view());
}

void Change(uint64_t time, std::vector<std::string> now) {
    if (now == Lines.lines) return;
    if (!Lines.lines.empty()) Lines.cues.push_back({Lines.since, time, CueText(Lines.lines), Lines.landed});
    Lines.lines = std::move(now);
    Lines.since = time;
    Lines.frames = 0;
    Lines.landed = UINT64_MAX;
    // Until the newest line lands, the lines before it stand alone.
    const std::string text = CueText(Lines.lines);
    const size_t newest = text.rfind('\n');
    Tell(time, newest == std::string::npos ? std::string() : text.substr(0, newest));
}
}  // namespace

void WatchScreenLines(ScreenLinesListener listener) {
    Lines = ScreenLinesState{};
    Lines.watching = true;
    Lines.listener = listener;
}

std::vector<ScreenLinesCue> ReadableCues(const std::vector<ScreenLinesCue>& cues) {
    std::vector<ScreenLinesCue> readable;
    const auto add = [&](uint64_t start, uint64_t end, std::string text) {
        if (start >= end || text.empty()) return;
        if (!readable.empty() && readable.back().end == start && readable.back().text == text) {
            readable.back().end = end;
            return;
        }
        readable.push_back({start, end, std::move(text)});
    };
    for (const ScreenLinesCue& cue : cues) {
        const size_t newest = cue.text.rfind('\n');
        const std::string before = newest == std::string::npos ? std::string() : cue.text.substr(0, newest);
        const uint64_t landed = std::min(std::max(cue.landed, cue.start), cue.end);
        add(cue.start, landed, before);
        add(landed, cue.end, cue.text);
    }
    return readable;
}

std::vector<ScreenLinesCue> ScreenLinesCues(uint64_t now) {
    std::vector<ScreenLinesCue> cues = Lines.cues;
    if (!Lines.lines.empty() && now > Lines.since) cues.push_back({Lines.since, now, CueText(Lines.lines), Lines.landed});
    return ReadableCues(cues);
}

const std::vector<ScreenLinesCue>& ScreenLinesGone() { return Lines.cues; }

void NoteGlyphLookup(uint8_t code) {
    // A blank glyph draws nothing, and the lines have none.
    if (Lines.watching && code > ' ' && code < 0x7F) Lines.drawn += static_cast<char>(code);
}

void NoteFramePresented(uint64_t time) {
    if (!Lines.watching) return;
    Change(time, Lines.drawn.empty() ? std::vector<std::string>{} : SplitDrawn(Lines.drawn, Lines.lines));
    Lines.drawn.clear();
    if (!Lines.lines.empty() && ++Lines.frames == LandingFrames) {
        Lines.landed = time;
        Tell(time, CueText(Lines.lines));
    }
}

void NoteModeSet(uint64_t time) {
    if (!Lines.watching) return;
    Lines.drawn.clear();
    Change(time, {});
}
