/*
 * Demuxes a finished recording from its open descriptor and compares the video packets with what
 * was sent, without decoding any. The checks run from the container to the track, the read to the
 * end, the frame count and the length, and each runs only while those before it passed. FFmpeg
 * reaches the file through Read and Seek, which share one Source on RecordingHolds' stack, so the
 * I/O context must not outlive that call.
 */
#include "machine/recording/recording_check.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>

#include "machine/recording/recording_file_io.h"

namespace {
// Read moves `at` on and Seek sets it; `bytes` is the size Seek reports and counts SEEK_END from.
struct Source {
    int fd;
    uint64_t bytes;
    uint64_t at;
};

int Read(void* opaque, uint8_t* data, int size) {
    Source& s = *static_cast<Source*>(opaque);
    return ReadRecordingFile(s.fd, 0, s.at, data, size);
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
    Source& s = *static_cast<Source*>(opaque);
    return SeekRecordingFile(s.at, s.bytes, offset, whence);
}

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", s);
    return text;
}
}  // namespace

bool RecordingHolds(int fd, uint64_t bytes, const RecordingForm& form, const VideoExpected& expected, std::string& wrong) {
    constexpr int BufferBytes = 64 * 1024;
    Source source{fd, bytes, 0};
    auto* buffer = static_cast<uint8_t*>(av_malloc(BufferBytes));
    AVIOContext* io = buffer != nullptr ? avio_alloc_context(buffer, BufferBytes, 0, &source, Read, nullptr, Seek) : nullptr;
    if (io == nullptr) {
        av_free(buffer);
        return wrong = "no memory to read it back", false;
    }
    AVFormatContext* file = avformat_alloc_context();
    bool ok = file != nullptr;
    if (ok) {
        file->pb = io;
        // Naming the demuxer turns off probing, so a file of another container fails here.
        const char* demuxer = form.form == VideoForm::Mp4 ? "mov" : form.form == VideoForm::Gif ? "gif" : "matroska";
        // On failure the context is freed.
        ok = avformat_open_input(&file, nullptr, av_find_input_format(demuxer), nullptr) == 0;
        if (!ok) wrong = std::string("it is not a ") + form.name + " file";
    }
    int video = -1;
    if (ok) {
        for (unsigned i = 0; i < file->nb_streams; ++i)
            if (file->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && video < 0) video = static_cast<int>(i);
        ok = video >= 0;
        if (!ok) wrong = "it has no video track";
    }
    uint64_t frames = 0;
    int64_t first = INT64_MAX, last = INT64_MIN;
    AVPacket* packet = ok ? av_packet_alloc() : nullptr;
    if (ok) {
        int code = 0;
        while (packet != nullptr && (code = av_read_frame(file, packet)) >= 0) {
            if (packet->stream_index == video) {
                ++frames;
                const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                if (pts != AV_NOPTS_VALUE) {
                    first = std::min(first, pts);
                    // Packets come in decoding order, so the end is the latest one seen, not the
                    // last packet's.
                    last = std::max(last, pts + std::max<int64_t>(packet->duration, 0));
                }
            }
            av_packet_unref(packet);
        }
        ok = packet != nullptr && code == AVERROR_EOF;
        if (!ok) wrong = "it cannot be read to its end";
    }
    if (ok && frames != expected.frames) {
        ok = false;
        wrong = "it holds " + std::to_string(frames) + " frames of the " + std::to_string(expected.frames) + " sent";
    }
    // With no frames sent and none found, `first` and `last` still hold their starting extremes,
    // so no length is taken.
    if (ok && frames > 0) {
        const AVRational unit = file->streams[video]->time_base;
        const double length = static_cast<double>(last - first) * unit.num / unit.den;
        const double sent = static_cast<double>(expected.frames) * expected.frameNum / expected.frameDen;
        // Within one frame (a container may leave the last one's length out) and its own step of time (a GIF's hundredth).
        const double slack = static_cast<double>(expected.frameNum) / expected.frameDen + static_cast<double>(unit.num) / unit.den + 0.0005;
        // 700 frames of 1/70 s make 10 s; with a time base of 1/1000 the slack is about 0.0158 s,
        // so 9.985 s passes and 9.98 s does not.
        if (length + slack < sent || length > sent + slack) {
            ok = false;
            wrong = "it lasts " + Seconds(length) + " of the " + Seconds(sent) + " sent";
        }
    }
    av_packet_free(&packet);
    avformat_close_input(&file);
    // FFmpeg may have replaced the buffer, so the context's present one is freed; closing the
    // input leaves a caller's own `pb` alone.
    av_freep(&io->buffer);
    avio_context_free(&io);
    return ok;
}
