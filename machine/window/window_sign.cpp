/*
 * Keeps one short text with an expiry time and draws it with the 8x16 font. The text to show is
 * worked out afresh at each call from the clock and the pause state, so nothing has to clear it
 * when it runs out. Drawing records what was shown, and later checks compare against that record.
 */
#include "machine/window/window_sign.h"

#include <cstdint>
#include <vector>

#include "machine/pc/fonts.h"
#include "machine/window/window_shared.h"
#include "machine/window/window_view.h"

namespace {
constexpr uint64_t SignMs = 2000;
constexpr int SignLetters = 12;          // "volume 100" and room to spare
constexpr int GlyphWidth = 8, GlyphHeight = 16;
constexpr Uint8 Grey = 170;              // the text screen's light grey

std::string Words;                       // the words of the last key, until `until`
uint64_t Until = 0;
std::string Drawn;                       // what the window shows now
bool DrawnValid = false;

// Expired words stay stored but are passed over, so a pause outlasting them falls back to
// "paused".
std::string SignNow() {
    if (!Words.empty() && SDL_GetTicks64() < Until) return Words;
    return Paused() ? "paused" : "";
}

// At the picture's left in the lights' strip right under it; empty without a strip.
SDL_Rect SignPlace() {
    if (View.layout.allLights.w == 0) return SDL_Rect{0, 0, 0, 0};
    const LayoutBox& p = View.layout.picture;
    return SDL_Rect{p.x + 4, p.y + p.h, SignLetters * GlyphWidth, GlyphHeight};
}
}  // namespace

void ShowSign(const std::string& words) {
    Words = words;
    Until = SDL_GetTicks64() + SignMs;
}

void ForgetSignDrawn() { DrawnValid = false; }

bool SignChanged() { return !DrawnValid || SignNow() != Drawn; }

SDL_Rect DrawSign() {
    const SDL_Rect place = SignPlace();
    Drawn = SignNow();
    // Recorded even when there is no place to draw, or SignChanged would go on reporting a change.
    DrawnValid = true;
    if (place.w == 0) return place;
    std::vector<SDL_Point> dots;
    for (size_t i = 0; i < Drawn.size() && i < static_cast<size_t>(SignLetters); ++i)
        for (int row = 0; row < GlyphHeight; ++row) {
            // The cast keeps a negative char from indexing before the font; bit 0x80 is the
            // leftmost dot.
            const uint8_t bits = Font8x16[static_cast<uint8_t>(Drawn[i])][row];
            for (int column = 0; column < GlyphWidth; ++column)
                if ((bits & (0x80 >> column)) != 0)
                    dots.push_back(SDL_Point{place.x + static_cast<int>(i) * GlyphWidth + column, place.y + row});
        }
    if (View.renderer != nullptr) {
        // The renderer's frame was cleared black: only the letters.
        SDL_SetRenderDrawColor(View.renderer, Grey, Grey, Grey, 255);
        SDL_RenderDrawPoints(View.renderer, dots.data(), static_cast<int>(dots.size()));
        return place;
    }
    // Blanking the full 96-pixel width erases a longer earlier sign, and an empty sign clears the
    // place.
    SDL_FillRect(View.surface, &place, SDL_MapRGB(View.surface->format, 0, 0, 0));
    const Uint32 grey = SDL_MapRGB(View.surface->format, Grey, Grey, Grey);
    for (const SDL_Point& dot : dots)
        *reinterpret_cast<Uint32*>(static_cast<uint8_t*>(View.surface->pixels) + static_cast<size_t>(View.surface->pitch) * dot.y +
                                   static_cast<size_t>(dot.x) * 4) = grey;
    return place;
}

int MsUntilSignChanges(int longest) {
    if (Words.empty()) return longest;
    const uint64_t now = SDL_GetTicks64();
    if (now >= Until) return longest;
    // One millisecond past the expiry: with 300 ms left this gives 301, by when SignNow has
    // dropped the words.
    const uint64_t ms = Until - now + 1;
    return ms < static_cast<uint64_t>(longest) ? static_cast<int>(ms) : longest;
}
