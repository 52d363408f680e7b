// Pictures of the window: a screenshot the person asks for with Ctrl+F5 (the
// first free PROGRAM-screenshot-N.png), and the pictures the run asks for
// (--snapshot), taken once the window shows the display they were asked at.
#include <SDL2/SDL.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "machine/outputs/message_name.h"
#include "machine/outputs/output_file.h"
#include "machine/outputs/png_file.h"
#include "machine/window/window_shared.h"
#include "machine/window/window_view.h"

namespace {
// The first screenshot name that is not taken yet.
std::string FreeScreenshotName() {
    for (int n = 1;; ++n) {
        const std::string name = FileNameStem(MessageName()) + "-screenshot-" + std::to_string(n) + ".png";
        std::error_code error;
        if (!std::filesystem::exists(name, error) && !error) return name;
    }
}

// Writes what the window shows of the machine's display (the picture, not the lights).
bool SavePicture(std::string name, std::string& error) {
    const SDL_Rect& picture = View.picture;
    std::vector<uint8_t> rgb(static_cast<size_t>(picture.w) * picture.h * 3);
    if (View.renderer != nullptr) {
        if (SDL_RenderReadPixels(View.renderer, &picture, SDL_PIXELFORMAT_RGB24, rgb.data(), picture.w * 3) != 0) {
            error = MessageStart() + "cannot read the window for a screenshot (" + SDL_GetError() + ")";
            return false;
        }
    } else {
        // The surface holds b, g, r, x in memory (checked when the window opened).
        for (int y = 0; y < picture.h; ++y) {
            const uint8_t* from = static_cast<const uint8_t*>(View.surface->pixels) + static_cast<size_t>(View.surface->pitch) * (picture.y + y) +
                                  static_cast<size_t>(picture.x) * 4;
            uint8_t* to = rgb.data() + static_cast<size_t>(y) * picture.w * 3;
            for (int x = 0; x < picture.w; ++x, from += 4, to += 3) {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
            }
        }
    }
    // A picture the run asked for is named, and said, at the run's finish; a screenshot at once.
    const bool screenshot = name.empty();
    if (screenshot) name = FreeScreenshotName();
    if (!WritePng(name, rgb.data(), static_cast<uint32_t>(picture.w), static_cast<uint32_t>(picture.h), error)) return false;
    if (!screenshot) return true;
    std::fprintf(stderr, "%s: wrote %s\n", MessageName(), FullName(name).c_str());
    return true;
}
}  // namespace

void TakeScreenshotIfAsked() {
    if (!View.screenshotWanted) return;
    View.screenshotWanted = false;
    std::string error;
    if (!SavePicture("", error)) std::fprintf(stderr, "%s\n", error.c_str());
}

void CaptureIfAsked() {
    std::lock_guard<std::mutex> hold(Capture.lock);
    if (Capture.path.empty() || View.shownSerial < Capture.serial) return;
    Capture.error.clear();
    Capture.ok = SavePicture(Capture.path, Capture.error);
    Capture.path.clear();
    Capture.done.notify_all();
}
