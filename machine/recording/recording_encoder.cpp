#include "machine/recording/recording_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "machine/outputs/message_name.h"
#include "machine/platform/file_space.h"
#include "machine/platform/positioned_io.h"
#include "machine/recording/recording_file_io.h"
#include "machine/recording/recording_mp4_text.h"

namespace {
constexpr int SoundRate = 48000;
constexpr int IoBufferBytes = 64 * 1024;
// The credit lines' style, as FFmpeg's own WebVTT reader gives its captions:
// the captions encoders take their text in this form.
constexpr const char* CaptionsHeader =
    "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 384\r\nPlayResY: 288\r\n"
    "ScaledBorderAndShadow: yes\r\nYCbCr Matrix: None\r\n\r\n[V4+ Styles]\r\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, "
    "ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
    "Style: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1\r\n\r\n[Events]\r\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";

struct Stream {
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
};

struct EncoderState {
    EncoderSetup setup;
    AVFormatContext* muxer = nullptr;
    Stream video, sound, captions;
    AVFrame* picture = nullptr;       // the last frame's picture
    AVPacket* packet = nullptr;
    SwrContext* resampler = nullptr;
    std::vector<uint8_t> pending;     // resampled sound short of a whole frame of the encoder's
    int64_t frames = 0, samples = 0, captionsSent = 0;
    uint64_t at = 0;                  // where the muxer writes next
    uint64_t end = 0;                 // the file's bytes
    bool flushed = false;             // the video encoder has been told its stream ended
};
EncoderState Encoder;

// --- The file, through the output's own writes ------------------------------

int WriteFile(void*, uint8_t* data, int size) {
    OutputFile& file = *Encoder.setup.file;
    const bool ok = file.kind == OutputKind::Straight ? WriteOutput(file, data, static_cast<size_t>(size))
                                                      : RewriteOutput(file, data, static_cast<size_t>(size), Encoder.at);
    if (!ok) return AVERROR(EIO);
    Encoder.at += static_cast<uint64_t>(size);
    if (Encoder.at > Encoder.end) Encoder.end = Encoder.at;
    return size;
}

int64_t SeekFile(void*, int64_t offset, int whence) { return SeekRecordingFile(Encoder.at, Encoder.end, offset, whence); }

// The muxer reads back what it wrote (an MP4's media moved behind its index).
struct Reading {
    int fd;
    uint64_t at;
};

int ReadFile(void* opaque, uint8_t* data, int size) {
    Reading& r = *static_cast<Reading*>(opaque);
    return ReadRecordingFile(r.fd, static_cast<uint64_t>(Encoder.setup.file->start), r.at, data, size);
}

int64_t SeekRead(void* opaque, int64_t offset, int whence) {
    Reading& r = *static_cast<Reading*>(opaque);
    return SeekRecordingFile(r.at, Encoder.end, offset, whence);
}

int OpenForMuxer(AVFormatContext*, AVIOContext** pb, const char*, int flags, AVDictionary**) {
    if ((flags & AVIO_FLAG_READ) == 0) return AVERROR(EPERM);
    auto* buffer = static_cast<uint8_t*>(av_malloc(IoBufferBytes));
    auto* reading = new Reading{Encoder.setup.file->fd, 0};
    *pb = buffer != nullptr ? avio_alloc_context(buffer, IoBufferBytes, 0, reading, ReadFile, nullptr, SeekRead) : nullptr;
    if (*pb == nullptr) {
        av_free(buffer);
        delete reading;
        return AVERROR(ENOMEM);
    }
    return 0;
}

int CloseForMuxer(AVFormatContext*, AVIOContext* pb) {
    delete static_cast<Reading*>(pb->opaque);
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return 0;
}

// --- Errors ------------------------------------------------------------------

// The line for a failure of FFmpeg's: the file's own first failure (the full
// disk, the size limit) where it had one, else FFmpeg's reason.
bool Failed(int code, const char* doing, std::string& error) {
    if (!Encoder.setup.file->error.empty()) {
        error = Encoder.setup.file->error;
        return false;
    }
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, reason, sizeof reason);
    error = MessageStart() + "cannot record " + Encoder.setup.shownPath + ": " + doing + ": " + reason;
    return false;
}

// --- Streams ----------------------------------------------------------------

bool AddStream(Stream& s, const char* name, std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) {
        error = MessageStart() + "cannot record " + Encoder.setup.shownPath + ": this FFmpeg has no " + name + " encoder";
        return false;
    }
    s.codec = avcodec_alloc_context3(codec);
    s.stream = avformat_new_stream(Encoder.muxer, nullptr);
    if (s.codec == nullptr || s.stream == nullptr) return Failed(AVERROR(ENOMEM), "its streams", error);
    if (Encoder.muxer->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return true;
}

bool OpenStream(Stream& s, const CodecSettings& settings, const char* what, std::string& error) {
    AVDictionary* options = nullptr;
    for (const auto& [name, value] : settings) av_dict_set(&options, name.c_str(), value.c_str(), 0);
    int code = avcodec_open2(s.codec, s.codec->codec, &options);
    av_dict_free(&options);
    if (code >= 0) code = avcodec_parameters_from_context(s.stream->codecpar, s.codec);
    if (code < 0) return Failed(code, what, error);
    s.stream->time_base = s.codec->time_base;
    return true;
}

bool OpenVideo(std::string& error) {
    const EncoderSetup& setup = Encoder.setup;
    if (!AddStream(Encoder.video, setup.form->videoCodec, error)) return false;
    AVCodecContext* c = Encoder.video.codec;
    const bool gif = setup.form->form == VideoForm::Gif;
    c->width = static_cast<int>(setup.width);
    c->height = static_cast<int>(setup.height);
    c->time_base = AVRational{static_cast<int>(setup.step), static_cast<int>(setup.fps)};
    c->framerate = AVRational{static_cast<int>(setup.fps), static_cast<int>(setup.step)};
    c->pix_fmt = gif ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_YUV420P;
    if (!gif) {
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_SMPTE170M;
        c->color_primaries = AVCOL_PRI_SMPTE170M;
        c->color_trc = AVCOL_TRC_SMPTE170M;
    }
    Encoder.video.stream->avg_frame_rate = c->framerate;
    Encoder.video.stream->disposition = AV_DISPOSITION_DEFAULT;
    // SVT-AV1 prints its settings on the terminal unless told to keep quiet;
    // putenv, which both systems' C libraries have (Windows' has no setenv),
    // keeps the string itself.
    static char quietSvt[] = "SVT_LOG=1";
    if (setup.form->form == VideoForm::WebM) putenv(quietSvt);
    if (!OpenStream(Encoder.video, VideoCodecSettings(*setup.form, *setup.level), "its video encoder", error)) return false;
    Encoder.picture = av_frame_alloc();
    if (Encoder.picture == nullptr) return Failed(AVERROR(ENOMEM), "its pictures", error);
    Encoder.picture->format = c->pix_fmt;
    Encoder.picture->width = c->width;
    Encoder.picture->height = c->height;
    if (const int code = av_frame_get_buffer(Encoder.picture, 0); code < 0) return Failed(code, "its pictures", error);
    return true;
}

bool OpenSound(std::string& error) {
    const EncoderSetup& setup = Encoder.setup;
    if (!AddStream(Encoder.sound, setup.form->soundCodec, error)) return false;
    AVCodecContext* c = Encoder.sound.codec;
    // AAC codes floats; Opus takes the samples as they are.
    c->sample_fmt = setup.form->form == VideoForm::WebM ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
    c->sample_rate = SoundRate;
    c->time_base = AVRational{1, SoundRate};
    c->bit_rate = 128000;
    av_channel_layout_default(&c->ch_layout, 1);
    Encoder.sound.stream->disposition = AV_DISPOSITION_DEFAULT;
    CodecSettings settings;
    if (setup.form->form != VideoForm::WebM) settings.emplace_back("aac_coder", "fast");
    if (!OpenStream(Encoder.sound, settings, "its sound encoder", error)) return false;
    AVChannelLayout mono;
    av_channel_layout_default(&mono, 1);
    const int code = swr_alloc_set_opts2(&Encoder.resampler, &mono, c->sample_fmt, SoundRate, &mono, AV_SAMPLE_FMT_S16,
                                         static_cast<int>(setup.soundRate), 0, nullptr);
    if (code < 0 || swr_init(Encoder.resampler) < 0) return Failed(code < 0 ? code : AVERROR(EINVAL), "its sound's rate", error);
    return true;
}

bool OpenCaptions(std::string& error) {
    if (!AddStream(Encoder.captions, Encoder.setup.form->captionCodec, error)) return false;
    AVCodecContext* c = Encoder.captions.codec;
    c->time_base = AVRational{1, 1000};
    const size_t n = std::strlen(CaptionsHeader);
    c->subtitle_header = static_cast<uint8_t*>(av_mallocz(n + 1));
    if (c->subtitle_header == nullptr) return Failed(AVERROR(ENOMEM), "its captions", error);
    std::memcpy(c->subtitle_header, CaptionsHeader, n);
    c->subtitle_header_size = static_cast<int>(n);
    AVStream* st = Encoder.captions.stream;
    // The picture and the sound are the tracks a player takes; the lines wait to be asked for.
    st->disposition = 0;
    av_dict_set(&st->metadata, "language", "eng", 0);
    av_dict_set(&st->metadata, "title", "Credits", 0);
    // MP4 players name a track by its handler.
    if (Encoder.setup.form->form == VideoForm::Mp4) av_dict_set(&st->metadata, "handler_name", "Credits", 0);
    if (!OpenStream(Encoder.captions, {}, "its captions encoder", error)) return false;
    // In microseconds: MP4's muxer compares a text track's times with every
    // stream's own, and ends a caption early where those count faster.
    st->time_base = AVRational{1, 1000000};
    return true;
}

// --- Packets ----------------------------------------------------------------

// What the encoder of `s` has ready, into the file.
bool Drain(Stream& s, std::string& error) {
    for (;;) {
        int code = avcodec_receive_packet(s.codec, Encoder.packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
        if (code < 0) return Failed(code, "encoding", error);
        av_packet_rescale_ts(Encoder.packet, s.codec->time_base, s.stream->time_base);
        Encoder.packet->stream_index = s.stream->index;
        code = av_interleaved_write_frame(Encoder.muxer, Encoder.packet);
        if (code < 0) return Failed(code, "writing", error);
    }
}

bool Send(Stream& s, const AVFrame* frame, std::string& error) {
    const int code = avcodec_send_frame(s.codec, frame);
    if (code < 0) return Failed(code, "encoding", error);
    return Drain(s, error);
}

// Whole frames of the sound encoder's out of what is pending; the rest too when `last`.
bool SendSound(bool last, std::string& error) {
    AVCodecContext* c = Encoder.sound.codec;
    const size_t bytesPerSample = static_cast<size_t>(av_get_bytes_per_sample(c->sample_fmt));
    const size_t frameBytes = static_cast<size_t>(c->frame_size) * bytesPerSample;
    size_t used = 0;
    while (Encoder.pending.size() - used >= frameBytes || (last && used < Encoder.pending.size())) {
        const size_t bytes = std::min(frameBytes, Encoder.pending.size() - used);
        AVFrame* frame = av_frame_alloc();
        if (frame == nullptr) return Failed(AVERROR(ENOMEM), "its sound", error);
        frame->format = c->sample_fmt;
        frame->sample_rate = c->sample_rate;
        frame->nb_samples = static_cast<int>(bytes / bytesPerSample);
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        int code = av_frame_get_buffer(frame, 0);
        if (code >= 0) {
            std::memcpy(frame->data[0], Encoder.pending.data() + used, bytes);
            frame->pts = Encoder.samples;
            Encoder.samples += frame->nb_samples;
        }
        const bool ok = code >= 0 ? Send(Encoder.sound, frame, error) : Failed(code, "its sound", error);
        av_frame_free(&frame);
        if (!ok) return false;
        used += bytes;
    }
    Encoder.pending.erase(Encoder.pending.begin(), Encoder.pending.begin() + static_cast<std::ptrdiff_t>(used));
    return true;
}

// Resampled sound after what is pending: `count` samples in (nullptr: what the resampler holds).
bool Resample(const int16_t* samples, size_t count, std::string& error) {
    const int room = swr_get_out_samples(Encoder.resampler, static_cast<int>(count));
    if (room <= 0) return true;
    const size_t bytesPerSample = static_cast<size_t>(av_get_bytes_per_sample(Encoder.sound.codec->sample_fmt));
    const size_t before = Encoder.pending.size();
    Encoder.pending.resize(before + static_cast<size_t>(room) * bytesPerSample);
    uint8_t* out = Encoder.pending.data() + before;
    const auto* in = reinterpret_cast<const uint8_t*>(samples);
    const int made = swr_convert(Encoder.resampler, &out, room, samples != nullptr ? &in : nullptr, static_cast<int>(count));
    if (made < 0) return Failed(made, "its sound's rate", error);
    Encoder.pending.resize(before + static_cast<size_t>(made) * bytesPerSample);
    return true;
}
}  // namespace

bool OpenEncoder(const EncoderSetup& setup, std::string& error) {
    CloseEncoder();
    Encoder.setup = setup;
    av_log_set_level(AV_LOG_QUIET);  // a failure is said in one line of ours
    if (const int code = avformat_alloc_output_context2(&Encoder.muxer, nullptr, setup.form->muxer, nullptr); code < 0)
        return Failed(code, "its muxer", error);
    AVFormatContext* m = Encoder.muxer;
    // No time or version of the muxer in the file: the same run gives the same bytes.
    m->flags |= AVFMT_FLAG_BITEXACT;
    m->io_open = OpenForMuxer;
    m->io_close2 = CloseForMuxer;
    // The muxer waits for a packet of every stream before it writes any, so
    // that a caption written as it ends still comes before the picture it began on.
    m->max_interleave_delta = 0;
    const bool straight = setup.file->kind == OutputKind::Straight;
    auto* buffer = static_cast<uint8_t*>(av_malloc(IoBufferBytes));
    m->pb = buffer != nullptr ? avio_alloc_context(buffer, IoBufferBytes, 1, nullptr, nullptr, WriteFile, straight ? nullptr : SeekFile)
                              : nullptr;
    if (m->pb == nullptr) {
        av_free(buffer);
        return Failed(AVERROR(ENOMEM), "its file", error);
    }
    m->pb->seekable = straight ? 0 : AVIO_SEEKABLE_NORMAL;
    Encoder.packet = av_packet_alloc();
    if (Encoder.packet == nullptr) return Failed(AVERROR(ENOMEM), "its packets", error);
    if (!OpenVideo(error)) return false;
    if (setup.form->soundCodec != nullptr && !OpenSound(error)) return false;
    if (setup.captions && setup.form->captionCodec != nullptr && !OpenCaptions(error)) return false;
    AVDictionary* options = nullptr;
    // The index at the front: a player on a page starts before the end has come.
    if (setup.form->form == VideoForm::Mp4) av_dict_set(&options, "movflags", "+faststart", 0);
    if (setup.form->form == VideoForm::Gif) av_dict_set(&options, "loop", "0", 0);
    const int code = avformat_write_header(m, &options);
    av_dict_free(&options);
    if (code < 0) return Failed(code, "its header", error);
    return true;
}

bool NextEncoderPicture(EncoderPicture& picture, std::string& error) {
    // The encoder may still hold the last one: a copy of it is drawn on.
    if (const int code = av_frame_make_writable(Encoder.picture); code < 0) return Failed(code, "its pictures", error);
    for (int i = 0; i < 3; ++i) {
        picture.planes[i] = Encoder.picture->data[i];
        picture.pitch[i] = Encoder.picture->linesize[i];
    }
    picture.palette = Encoder.setup.form->form == VideoForm::Gif ? reinterpret_cast<uint32_t*>(Encoder.picture->data[1]) : nullptr;
    return true;
}

bool EncodePicture(std::string& error) {
    Encoder.picture->pts = Encoder.frames++;
    return Send(Encoder.video, Encoder.picture, error);
}

bool EncodeSamples(const int16_t* samples, size_t count, std::string& error) {
    if (Encoder.sound.codec == nullptr || count == 0) return true;
    return Resample(samples, count, error) && SendSound(false, error);
}

bool EncodeCaption(uint64_t startMs, uint64_t endMs, const std::string& text, std::string& error) {
    if (Encoder.captions.codec == nullptr || endMs <= startMs) return true;
    // The captions encoders take a dialogue line of the header's form, its line breaks as \N.
    std::string dialogue = std::to_string(Encoder.captionsSent++) + ",0,Default,,0,0,0,,";
    for (const char c : text) dialogue += c == '\n' ? std::string("\\N") : std::string(1, c);
    AVSubtitleRect rect = {};
    rect.type = SUBTITLE_ASS;
    rect.ass = dialogue.data();
    AVSubtitleRect* rects[1] = {&rect};
    AVSubtitle caption = {};
    caption.num_rects = 1;
    caption.rects = rects;
    caption.end_display_time = static_cast<uint32_t>(endMs - startMs);
    caption.pts = av_rescale_q(static_cast<int64_t>(startMs), AVRational{1, 1000}, AV_TIME_BASE_Q);
    uint8_t buffer[4096];
    const int size = avcodec_encode_subtitle(Encoder.captions.codec, buffer, sizeof buffer, &caption);
    if (size < 0) return Failed(size, "its captions", error);
    AVPacket* p = Encoder.packet;
    if (const int code = av_new_packet(p, size); code < 0) return Failed(code, "its captions", error);
    std::memcpy(p->data, buffer, static_cast<size_t>(size));
    p->pts = p->dts = static_cast<int64_t>(startMs);
    p->duration = static_cast<int64_t>(endMs - startMs);
    p->flags |= AV_PKT_FLAG_KEY;
    av_packet_rescale_ts(p, AVRational{1, 1000}, Encoder.captions.stream->time_base);
    p->stream_index = Encoder.captions.stream->index;
    if (const int code = av_interleaved_write_frame(Encoder.muxer, p); code < 0) return Failed(code, "writing", error);
    return true;
}

bool FinishEncoder(bool (*cutShort)(), std::string& error) {
    const auto cut = [&] {
        if (cutShort == nullptr || !cutShort()) return false;
        error = MessageStart() + "stopped before " + Encoder.setup.shownPath + " was finished; nothing written";
        return true;
    };
    if (Encoder.sound.codec != nullptr &&
        (!Resample(nullptr, 0, error) || !SendSound(true, error) || !Send(Encoder.sound, nullptr, error)))
        return false;
    if (cut()) return false;
    // The video encoder's frames in flight come out one call at a time: a second signal is seen between them.
    Encoder.flushed = true;
    if (const int code = avcodec_send_frame(Encoder.video.codec, nullptr); code < 0) return Failed(code, "encoding", error);
    for (;;) {
        if (cut()) return false;
        int code = avcodec_receive_packet(Encoder.video.codec, Encoder.packet);
        if (code == AVERROR_EOF) break;
        if (code < 0) return Failed(code, "encoding", error);
        av_packet_rescale_ts(Encoder.packet, Encoder.video.codec->time_base, Encoder.video.stream->time_base);
        Encoder.packet->stream_index = Encoder.video.stream->index;
        if ((code = av_interleaved_write_frame(Encoder.muxer, Encoder.packet)) < 0) return Failed(code, "writing", error);
    }
    if (const int code = av_write_trailer(Encoder.muxer); code < 0) return Failed(code, "its end", error);
    avio_flush(Encoder.muxer->pb);
    if (!Encoder.setup.file->error.empty()) return Failed(AVERROR(EIO), "its end", error);
    // MP4's muxer enables a text track whatever it was told: it is turned off again.
    if (Encoder.captions.codec != nullptr && Encoder.setup.form->form == VideoForm::Mp4 && Encoder.setup.file->kind != OutputKind::Straight)
        TurnMp4TextTracksOff(Encoder.setup.file->fd);
    return true;
}

void CloseEncoder() {
    // SVT-AV1 closed before the end of its stream, or ended without a frame,
    // waits for ever: it is given a frame if it had none and told the end, and
    // what it still makes is dropped.
    if (Encoder.video.codec != nullptr && Encoder.setup.form->form == VideoForm::WebM && !Encoder.flushed && Encoder.packet != nullptr) {
        if (Encoder.frames == 0 && av_frame_make_writable(Encoder.picture) >= 0) {
            for (int p = 0; p < 3; ++p)
                std::memset(Encoder.picture->data[p], p == 0 ? 16 : 128,
                            static_cast<size_t>(Encoder.picture->linesize[p]) * static_cast<size_t>(Encoder.picture->height >> (p > 0)));
            Encoder.picture->pts = 0;
            avcodec_send_frame(Encoder.video.codec, Encoder.picture);
        }
        if (avcodec_send_frame(Encoder.video.codec, nullptr) >= 0)
            while (avcodec_receive_packet(Encoder.video.codec, Encoder.packet) >= 0) av_packet_unref(Encoder.packet);
    }
    for (Stream* s : {&Encoder.video, &Encoder.sound, &Encoder.captions}) avcodec_free_context(&s->codec);
    if (Encoder.muxer != nullptr) {
        if (Encoder.muxer->pb != nullptr) {
            av_freep(&Encoder.muxer->pb->buffer);
            avio_context_free(&Encoder.muxer->pb);
        }
        avformat_free_context(Encoder.muxer);
    }
    av_frame_free(&Encoder.picture);
    av_packet_free(&Encoder.packet);
    swr_free(&Encoder.resampler);
    Encoder = EncoderState{};
}
