/*
 * Records the default source through libpulse's blocking API and notes when the first sample
 * louder than a given level arrived. Start connects and hands the stream to a reader thread, which
 * stores the time once in an atomic that FirstLoud can read meanwhile. Stop raises a flag, joins
 * the thread and then frees the stream.
 */
#include "tests/host_audio/reference_recorder.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cmath>
#include <vector>

namespace host::audio::testing {
namespace {

constexpr uint32_t RateHz = 48000;
constexpr uint32_t ChunkFrames = 120;  // 2.5 ms
constexpr uint32_t BytesPerFrame = sizeof(float);

}  // namespace

bool ReferenceRecorder::Start(double loud_level, std::string& error) {
  loud_level_ = loud_level;
  pa_sample_spec format{PA_SAMPLE_FLOAT32LE, RateHz, 1};
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  // 120 frames of 4 bytes make 480, so the noted time is no finer than one such chunk. The
  // maxlength of -1 leaves the buffer's size to the server.
  attr.fragsize = ChunkFrames * BytesPerFrame;
  int code = 0;
  pa_simple* stream = pa_simple_new(nullptr, "latency reference", PA_STREAM_RECORD, nullptr,
                                    "reference", &format, nullptr, &attr, &code);
  if (stream == nullptr) {
    error = pa_strerror(code);
    return false;
  }
  stream_ = stream;
  reader_ = std::thread([this] { Run(); });
  return true;
}

void ReferenceRecorder::Run() {
  auto* stream = static_cast<pa_simple*>(stream_);
  std::vector<float> chunk(ChunkFrames);
  while (!stop_.load()) {
    int code = 0;
    if (pa_simple_read(stream, chunk.data(), chunk.size() * BytesPerFrame, &code) < 0) return;
    // Zero means nothing loud yet. Once the time is set the loop still reads, so the stream keeps
    // being drained.
    if (first_loud_ns_.load() != 0) continue;
    for (float level : chunk) {
      if (std::fabs(level) > loud_level_) {
        first_loud_ns_.store(Clock::now().time_since_epoch().count());
        break;
      }
    }
  }
}

void ReferenceRecorder::Stop() {
  stop_.store(true);
  // The flag is seen between reads, so the thread may still be inside pa_simple_read: freeing the
  // stream before the join would pull it away. A second call, as from the destructor, finds
  // nothing left to do.
  if (reader_.joinable()) reader_.join();
  if (stream_ != nullptr) pa_simple_free(static_cast<pa_simple*>(stream_));
  stream_ = nullptr;
}

std::optional<ReferenceRecorder::Clock::time_point> ReferenceRecorder::FirstLoud() const {
  int64_t ns = first_loud_ns_.load();
  if (ns == 0) return std::nullopt;
  return Clock::time_point(Clock::duration(ns));
}

}  // namespace host::audio::testing
