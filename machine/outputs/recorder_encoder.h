// The encoder process of a recording (Debian's ffmpeg command) and its pipes:
// video on its standard input, sound on descriptor 3, its messages kept here
// rather than shown. Writes never wait without bound: an encoder that stops
// taking the stream, or says it failed, answers with one line naming the
// recording and the reason. The encoder runs in a process group of its own,
// which ends with it. One encoder at a time; the recorder's two threads share
// it as recorder.cpp says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// What --record needs and is missing, for its one line ("the ffmpeg command ...").
std::string FfmpegMissing();
// Settings ("NAME=value") of this process's environment, which the encoder inherits.
void SetEncoderEnvironment(const std::vector<std::string>& settings);
// Starts `args` (argv, the command first) for the recording that messages
// name `shownPath` (its name through Shown), with a sound pipe when `sound`, and `output` (when not -1) as its
// descriptor 4; false with a message for stderr.
bool StartEncoder(const std::vector<std::string>& args, bool sound, int output, size_t frameBytes, const std::string& shownPath,
                  std::string& error);
// The two streams go separately: ffmpeg reads one input at a time, the one
// its muxer waits for, so neither may wait for the other to be taken.
enum class EncoderPipe : uint8_t { Video, Sound };
// As much of `data` as the pipe takes now, without waiting (all of it for a
// form without sound); false with a message once the encoder has gone.
bool OfferEncoder(EncoderPipe pipe, const void* data, size_t size, size_t& taken, std::string& error);
// The end of one stream, once all of it is taken: ffmpeg then takes the other's last part.
void CloseEncoderPipe(EncoderPipe pipe);
// Waits at most `ms` for the pipes asked for to take more, for a word from
// the encoder or for WakeEncoderWait; false with a message once the
// encoder has ended, has said it failed, or has taken nothing since
// `waitingSinceMs` for too long.
bool AwaitEncoder(bool video, bool sound, int ms, int64_t waitingSinceMs, std::string& error);
// Any thread: AwaitEncoder's wait ends (now, or at once next time).
void WakeEncoderWait();
int64_t EncoderClockMs();  // the monotonic clock those times are on
// No more frames: the encoder sees the end of both streams.
void CloseEncoderInput();
// Takes in what the encoder has said, waiting at most `ms` for a word; false once it has closed its end.
bool ReadEncoderMessages(int ms = 0);
// Whether the encoder has ended (not reaped: its group lives on until then).
bool EncoderEnded();
// A count that grows while the encoder works: its processor time and the
// bytes it has read and written (0 for what cannot be read).
uint64_t EncoderWork();
// What went wrong in the encoder's words: a system error it names, else its
// first line (through Shown: its bytes never reach the terminal raw), else `otherwise`.
std::string EncoderFailure(const std::string& otherwise);
// The line for what ffmpeg said: the first of `reasons` (errno values) its words name, as our own
// "cannot write" line, else its first line escaped, else `otherwise`. Shared by both systems' encoder files.
std::string EncoderWordsFailure(const std::string& said, const std::string& shownPath, std::initializer_list<int> reasons,
                                const std::string& otherwise);
// Ends the encoder, when it has not ended, with its whole group, and reaps it; its exit status.
int EndEncoder();
// The encoder ended and reaped, its pipes closed.
void CloseEncoder();
