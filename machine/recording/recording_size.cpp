/*
 * Picks a recording's picture size: a width and height that are both nonzero win, otherwise the
 * form decides.
 */
#include "machine/recording/recording_size.h"

namespace {
constexpr uint32_t RecordingScale = 3;
constexpr ScaledSize GifSize = {320, 240};
}  // namespace

ScaledSize RecordingSize(const RecordingForm& form, uint32_t width, uint32_t height) {
    if (width != 0 && height != 0) return {width, height};
    return form.form == VideoForm::Gif ? GifSize : ScaledPictureSize(320, RecordingScale);
}
