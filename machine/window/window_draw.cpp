// Drawing the window: its layout, the picture of the latest display (only the
// rows that changed, the blink turning by copies of rows kept), the lights'
// strip, and handing the changes over to the display.
#include <SDL2/SDL.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "machine/monitor/text_render.h"
#include "machine/pc/pc_core.h"
#include "machine/window/window_shared.h"
#include "machine/window/window_sign.h"
#include "machine/window/window_view.h"
#include "machine/window/x_display.h"

namespace {
DisplayCopy Latest;                      // the window thread's copy of the published display
uint64_t LatestTime = 0;                 // the machine time it was published at

// The picture rows of the blinking text in each phase, as last drawn: while the
// cells stay the same, the blink turning only copies them back.
struct BlinkRows {
    bool valid = false;
    uint32_t first = 0, end = 0;
    std::vector<uint8_t> pixels;
};
BlinkRows BlinkPhase[2];

void ForgetBlinkRows() { BlinkPhase[0].valid = BlinkPhase[1].valid = false; }

SDL_Rect Rect(const LayoutBox& box) { return SDL_Rect{box.x, box.y, box.w, box.h}; }

// What one update draws: the picture rows [first, end) at the display's time, and whether the lights changed.
struct UpdateStep {
    uint64_t time = 0;
    bool blink = false;
    bool picture = false;
    uint32_t first = 0, end = 0;
    uint8_t lightsNow = 0;
    bool lights = false;          // they differ from those drawn
};

// The machine time the picture shows: while the program runs, the time the
// display was published at (so a picture of it is the headless one); after its
// end, real time, so the final screen goes on blinking.
uint64_t ShownTime(uint64_t published) { return View.ended ? SoundOrRealClock() : published; }

// Copies picture rows [first, end) between the window's pixels and a store, either way.
void CopyPictureRows(uint32_t first, uint32_t end, uint8_t* store, bool intoWindow) {
    const size_t rowBytes = static_cast<size_t>(View.picture.w) * 4;
    for (uint32_t y = first; y < end; ++y) {
        uint8_t* row = static_cast<uint8_t*>(View.surface->pixels) + static_cast<size_t>(View.surface->pitch) * (View.picture.y + y) +
                       static_cast<size_t>(View.picture.x) * 4;
        uint8_t* kept = store + rowBytes * (y - first);
        if (intoWindow)
            std::memcpy(row, kept, rowBytes);
        else
            std::memcpy(kept, row, rowBytes);
    }
}

// Num, Caps, Scroll, lit or dark.
void DrawLights(uint8_t lights) {
    if (View.layout.allLights.w == 0) return;
    const bool lit[3] = {(lights & NumLight) != 0, (lights & CapsLight) != 0, (lights & ScrollLight) != 0};
    for (int i = 0; i < 3; ++i) {
        const SDL_Rect r = Rect(View.layout.lights[i]);
        const Uint8 red = lit[i] ? 60 : 45, green = lit[i] ? 230 : 50, blue = lit[i] ? 60 : 45;
        if (View.renderer != nullptr) {
            SDL_SetRenderDrawColor(View.renderer, red, green, blue, 255);
            SDL_RenderFillRect(View.renderer, &r);
        } else {
            SDL_FillRect(View.surface, &r, SDL_MapRGB(View.surface->format, red, green, blue));
        }
    }
}

// The text rows that differ between what the picture shows and `next`: cells
// changed, or blinking cells when the blink phase has turned.
bool ChangedTextRows(const DisplayCopy& next, bool blink, uint32_t& first, uint32_t& end) {
    first = TextRows;
    end = 0;
    for (uint32_t row = 0; row < TextRows; ++row) {
        bool changed = std::memcmp(View.shown.cells[row], next.cells[row], sizeof next.cells[row]) != 0;
        for (uint32_t column = 0; !changed && blink != View.shownBlink && column < TextColumns; ++column)
            changed = (next.cells[row][column] & 0x8000) != 0;
        if (!changed) continue;
        if (first == TextRows) first = row;
        end = row + 1;
    }
    return end > first;
}

// The picture rows [first, end) that must be drawn anew to show `next`.
bool PictureRowsToDraw(const DisplayCopy& next, bool blink, uint32_t& first, uint32_t& end) {
    const ScaledSize size{static_cast<uint32_t>(View.picture.w), static_cast<uint32_t>(View.picture.h)};
    first = 0;
    end = size.height;
    if (!View.pictureValid || next.mode != View.shown.mode) return true;
    if (next.mode == DisplayMode::Graphics)
        return std::memcmp(next.image, View.shown.image, sizeof next.image) != 0 ||
               std::memcmp(next.palette, View.shown.palette, sizeof next.palette) != 0;
    uint32_t firstText = 0, endText = 0;
    if (!ChangedTextRows(next, blink, firstText, endText)) return false;
    TextRowsInPicture(size, firstText, endText, first, end);
    return end > first;
}

// The part of the window's pixels that the screen shows: all of them, unless
// the desktop shows the window smaller than SDL made them (a fullscreen
// request that nothing granted), where the picture is laid out in the part shown.
void ShownPart(int& width, int& height) {
    if (View.sizeToAsk) {
        View.sizeToAsk = false;
        if (!ShownWindowSize(View.window, View.shownWidth, View.shownHeight)) View.shownWidth = View.shownHeight = 0;
    }
    if (View.shownWidth > 0 && View.shownWidth < width) width = View.shownWidth;
    if (View.shownHeight > 0 && View.shownHeight < height) height = View.shownHeight;
}

// The window's size as it is to be drawn; a new size lays everything out again.
void LayOut() {
    int width = 0, height = 0;
    bool newSurface = false;
    if (View.renderer != nullptr) {
        SDL_GetRendererOutputSize(View.renderer, &width, &height);
    } else {
        // SDL makes the surface anew when the window's size changes: its old pixels are gone.
        SDL_Surface* surface = SDL_GetWindowSurface(View.window);
        if (surface == nullptr) return;
        newSurface = surface != View.surface || surface->pixels != View.surfacePixels;
        View.surface = surface;
        View.surfacePixels = surface->pixels;
        width = surface->w;
        height = surface->h;
        ShownPart(width, height);
    }
    if (View.laidOut && !newSurface && width == View.width && height == View.height) return;
    View.laidOut = true;
    View.width = width;
    View.height = height;
    View.layout = LayOutWindow(width, height, !Live.options.screensaver);
    View.picture = Rect(View.layout.picture);
    View.pictureValid = false;
    View.shownLights = 0xFF;
    View.exposed = true;
    ForgetBlinkRows();
    ForgetSignDrawn();
    if (View.renderer != nullptr) {
        if (View.texture) SDL_DestroyTexture(View.texture);
        View.texture = SDL_CreateTexture(View.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, View.picture.w, View.picture.h);
    } else {
        SDL_FillRect(View.surface, nullptr, SDL_MapRGB(View.surface->format, 0, 0, 0));
    }
}

// The display the program published last, when it is new.
void TakeLatestDisplay(bool newDisplay) {
    if (!newDisplay) return;
    std::lock_guard<std::mutex> hold(Shared.lock);
    Latest = Shared.display;
    LatestTime = Shared.time;
    View.shownSerial = Shared.serial;
}

// What this update must draw.
UpdateStep StepToDraw() {
    UpdateStep step;
    step.time = ShownTime(LatestTime);
    step.blink = Latest.mode == DisplayMode::Text && TextBlinkShown(step.time);
    step.picture = PictureRowsToDraw(Latest, step.blink, step.first, step.end);
    step.lightsNow = Live.lightsShown.load();
    step.lights = step.lightsNow != View.shownLights;
    return step;
}

// Through a renderer: the rows into the picture's texture.
void DrawRowsIntoTexture(const UpdateStep& step, ScaledSize size) {
    void* pixels = nullptr;
    int pitch = 0;
    if (View.texture == nullptr || SDL_LockTexture(View.texture, nullptr, &pixels, &pitch) != 0) return;
    DrawDisplayRows(Latest, step.time, size, step.first, step.end, PixelFormat::Xrgb32, static_cast<uint8_t*>(pixels), static_cast<size_t>(pitch));
    SDL_UnlockTexture(View.texture);
}

// Into the window's own pixels; the blink turning alone copies back rows kept from its phase.
void DrawRowsIntoWindow(const UpdateStep& step, ScaledSize size) {
    const bool onlyBlink = Latest.mode == DisplayMode::Text && View.pictureValid && View.shown.mode == DisplayMode::Text &&
                           step.blink != View.shownBlink && std::memcmp(Latest.cells, View.shown.cells, sizeof Latest.cells) == 0;
    if (!onlyBlink) ForgetBlinkRows();
    BlinkRows& kept = BlinkPhase[step.blink ? 1 : 0];
    if (onlyBlink && kept.valid && kept.first == step.first && kept.end == step.end) {
        CopyPictureRows(step.first, step.end, kept.pixels.data(), true);
        return;
    }
    uint8_t* origin = static_cast<uint8_t*>(View.surface->pixels) + static_cast<size_t>(View.surface->pitch) * View.picture.y +
                      static_cast<size_t>(View.picture.x) * 4;
    DrawDisplayRows(Latest, step.time, size, step.first, step.end, PixelFormat::Xrgb32, origin, static_cast<size_t>(View.surface->pitch));
    if (!onlyBlink) return;
    kept.pixels.resize(static_cast<size_t>(View.picture.w) * 4 * (step.end - step.first));
    CopyPictureRows(step.first, step.end, kept.pixels.data(), false);
    kept.first = step.first;
    kept.end = step.end;
    kept.valid = true;
}

void DrawPicture(const UpdateStep& step) {
    if (!step.picture) return;
    const ScaledSize size{static_cast<uint32_t>(View.picture.w), static_cast<uint32_t>(View.picture.h)};
    if (View.renderer != nullptr)
        DrawRowsIntoTexture(step, size);
    else
        DrawRowsIntoWindow(step, size);
    View.shown = Latest;
    View.shownBlink = step.blink;
    View.pictureValid = true;
}

void DrawLightsStrip(const UpdateStep& step) {
    if (!step.lights) return;
    View.shownLights = step.lightsNow;
    if (View.renderer == nullptr) DrawLights(View.shownLights);
}

// Through a renderer: the whole window anew, when anything changed; the run's
// picture is read before the present, from what is about to be shown.
void PresentThroughRenderer(const UpdateStep& step, bool sign) {
    if (!step.picture && !step.lights && !sign && !View.exposed) return CaptureIfAsked();
    SDL_SetRenderDrawColor(View.renderer, 0, 0, 0, 255);
    SDL_RenderClear(View.renderer);
    SDL_RenderCopy(View.renderer, View.texture, nullptr, &View.picture);
    DrawLights(View.shownLights);
    DrawSign();
    CaptureIfAsked();
    SDL_RenderPresent(View.renderer);
    View.exposed = false;
}

// The window's own pixels: only the rectangles that changed, or all of it when uncovered or laid out anew.
void HandOverChangedRects(const UpdateStep& step, bool sign) {
    // The sign first, so that a window handed over whole has it too.
    const SDL_Rect signPlace = sign ? DrawSign() : SDL_Rect{0, 0, 0, 0};
    CaptureIfAsked();
    if (View.exposed) {
        SDL_UpdateWindowSurface(View.window);
        View.exposed = false;
        return;
    }
    SDL_Rect rects[3];
    int count = 0;
    if (step.picture)
        rects[count++] = SDL_Rect{View.picture.x, View.picture.y + static_cast<int>(step.first), View.picture.w, static_cast<int>(step.end - step.first)};
    if (step.lights && View.layout.allLights.w > 0) rects[count++] = Rect(View.layout.allLights);
    if (signPlace.w > 0) rects[count++] = signPlace;
    if (count > 0) SDL_UpdateWindowSurfaceRects(View.window, rects, count);
}
}  // namespace

void UpdateWindow(bool newDisplay) {
    LayOut();
    if (!View.laidOut || (View.renderer == nullptr && View.surface == nullptr)) return;
    TakeLatestDisplay(newDisplay);
    const UpdateStep step = StepToDraw();
    DrawPicture(step);
    DrawLightsStrip(step);
    TakeScreenshotIfAsked();
    const bool sign = SignChanged();
    if (View.renderer != nullptr)
        PresentThroughRenderer(step, sign);
    else
        HandOverChangedRects(step, sign);
}

int MsUntilBlinkTurns(int longest) {
    if (!View.ended || Latest.mode != DisplayMode::Text) return longest;
    bool blinking = false;
    for (uint32_t row = 0; row < TextRows && !blinking; ++row)
        for (uint32_t column = 0; column < TextColumns && !blinking; ++column) blinking = (Latest.cells[row][column] & 0x8000) != 0;
    if (!blinking) return longest;
    // The phase turns every 16 frames of the mode's 70 Hz.
    const uint64_t now = SoundOrRealClock();
    const uint64_t turn = (now * ModeRefreshHz / PitHz / 16 + 1) * 16;
    const uint64_t at = (turn * PitHz + ModeRefreshHz - 1) / ModeRefreshHz;
    const uint64_t ms = at > now ? (at - now) * 1000 / PitHz + 1 : 1;
    return ms < static_cast<uint64_t>(longest) ? static_cast<int>(ms) : longest;
}
