#include "platform/audio/file_input.h"

#include <sndfile.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/audio/card_input.h"

namespace platform::audio::file {
namespace {

constexpr int64_t ChunkFrames = 1 << 16;

SNDFILE* File = nullptr;
SF_INFO Info{};
int64_t KnownFrames = 0;  // lowered when the data ends before the header said it would
std::vector<float> Interleaved;
std::vector<float> Chunk;  // mono frames [ChunkStart, ChunkStart + Chunk.size())
int64_t ChunkStart = 0;
Ticks ResetAt = 0;

// Reads the chunk holding `frame`; false when the file holds nothing there after all.
bool LoadChunkAt(int64_t frame) {
  int64_t start = frame - frame % ChunkFrames;
  Chunk.clear();
  ChunkStart = start;
  if (sf_seek(File, start, SEEK_SET) < 0) return false;
  int64_t wanted = std::min<int64_t>(ChunkFrames, KnownFrames - start);
  Interleaved.resize(static_cast<size_t>(wanted * Info.channels));
  sf_count_t got = sf_readf_float(File, Interleaved.data(), wanted);
  if (got <= 0) return false;
  Chunk.resize(static_cast<size_t>(got));
  for (sf_count_t i = 0; i < got; ++i) {
    double sum = 0.0;
    for (int c = 0; c < Info.channels; ++c) sum += Interleaved[i * Info.channels + c];
    Chunk[static_cast<size_t>(i)] = static_cast<float>(sum / Info.channels);
  }
  if (got < wanted) KnownFrames = start + got;
  return true;
}

// Frame `frame` of the loop, 0 <= frame < KnownFrames, or silence when there is none.
double FrameLevel(int64_t frame) {
  for (;;) {
    if (KnownFrames <= 0) return 0.0;
    frame %= KnownFrames;
    if (frame >= ChunkStart && frame < ChunkStart + static_cast<int64_t>(Chunk.size()))
      return Chunk[static_cast<size_t>(frame - ChunkStart)];
    if (!LoadChunkAt(frame)) KnownFrames = frame - frame % ChunkFrames;
  }
}

}  // namespace

bool Open(const std::string& path, std::string& error) {
  Close();
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    error = "cannot read audio file '" + path + "': " + sf_strerror(nullptr);
    return false;
  }
  if (info.channels < 1 || info.samplerate < 1) {
    sf_close(file);
    error = "audio file '" + path + "' has no channels or no sample rate";
    return false;
  }
  File = file;
  Info = info;
  KnownFrames = info.frames;
  // The first chunk is decoded now, so a file that only looks like audio is refused here. A
  // header that declares no frames (or one whose data is cut off before any) is silence.
  if (KnownFrames > 0 && !LoadChunkAt(0)) {
    std::string reason = sf_error(File) != SF_ERR_NO_ERROR ? sf_strerror(File) : "";
    Close();
    error = "audio file '" + path + "' holds no audio that decodes";
    if (!reason.empty()) error += ": " + reason;
    return false;
  }
  return true;
}

void Close() {
  if (File != nullptr) sf_close(File);
  File = nullptr;
  Info = SF_INFO{};
  KnownFrames = 0;
  Chunk.clear();
  ChunkStart = 0;
}

bool Restart(Ticks at) {
  ResetAt = at;
  return true;
}

double LevelAfter(Ticks since) {
  if (File == nullptr) return 0.0;
  // frame position = since * rate / 1193180, exactly: whole seconds of ticks apart from the
  // rest, so that no product overflows, and the fraction of a frame kept for interpolation.
  uint64_t rate = static_cast<uint64_t>(Info.samplerate);
  uint64_t rest = (since % TimerClockHz) * rate;
  int64_t whole = static_cast<int64_t>(since / TimerClockHz * rate + rest / TimerClockHz);
  double fraction = static_cast<double>(rest % TimerClockHz) / TimerClockHz;
  double a = FrameLevel(whole);
  if (fraction == 0.0) return a;
  double b = FrameLevel(whole + 1);
  return a + (b - a) * fraction;
}

uint8_t SampleAt(Ticks at) {
  return ConverterByte(LevelAfter(at - ResetAt));
}

int RateHz() {
  return Info.samplerate;
}
int64_t Frames() {
  return KnownFrames;
}

}  // namespace platform::audio::file
