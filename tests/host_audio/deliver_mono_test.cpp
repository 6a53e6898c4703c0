/*
 * Feeds a small interleaved buffer through DeliverMono and DeliverChannel and compares what comes
 * out of the stream's frame call. OnFrames gathers the frames and the size of each delivery in a
 * Received, which reaches it as the user pointer of StreamCalls. The samples and their means are
 * exact in binary, so the vectors are compared without a tolerance.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/audio/drivers/capture_stream.h"

namespace host::audio {
namespace {

// What a stream's calls received: every frame, and the size of each delivery.
struct Received {
  std::vector<float> frames;
  std::vector<uint32_t> deliveries;
};

void OnFrames(const float* frames, uint32_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  // The frames are copied during the call, since DeliverMono's caller gives it one buffer to fill
  // again for the next chunk.
  received->frames.insert(received->frames.end(), frames, frames + count);
  received->deliveries.push_back(count);
}

void OnFailure(const char*, void*) {}

// Three frames of two channels, interleaved, then what each way of hearing them gives.
const float Stereo[] = {0.5f, -0.5f, 1.0f, 0.0f, -0.25f, -0.75f};

TEST(DeliverMono, PicksOneChannelOrMixesEveryOneInChunks) {
  struct Case {
    const char* what;
    uint32_t pick;
    uint32_t mono_frames;
    std::vector<float> frames;
    std::vector<uint32_t> deliveries;
  };
  // The mean of frame 0 is (0.5 - 0.5) / 2 = 0, of frame 1 (1 + 0) / 2 = 0.5. With room for 2 mono
  // frames, the 3 go as 2 and then 1.
  const Case cases[] = {
      {"every channel mixed: their mean", MixEveryChannel, 8, {0.0f, 0.5f, -0.5f}, {3}},
      {"the first channel alone", 0, 8, {0.5f, 1.0f, -0.25f}, {3}},
      {"the second channel alone", 1, 8, {-0.5f, 0.0f, -0.75f}, {3}},
      {"a buffer shorter than the period: in chunks",
       MixEveryChannel,
       2,
       {0.0f, 0.5f, -0.5f},
       {2, 1}},
  };
  for (const Case& c : cases) {
    Received received;
    StreamCalls calls{OnFrames, OnFailure, &received};
    std::vector<float> mono(c.mono_frames);
    DeliverMono(
        calls, 3, 2, c.pick,
        [](uint32_t frame, uint32_t channel) { return Stereo[frame * 2 + channel]; }, mono.data(),
        c.mono_frames);
    EXPECT_EQ(received.frames, c.frames) << c.what;
    EXPECT_EQ(received.deliveries, c.deliveries) << c.what;
  }
}

TEST(DeliverChannel, MonoFramesGoAsTheyAreAndInterleavedOnesArePicked) {
  Received mono;
  float picked[PickChunkFrames];
  // With one channel the six values count as six frames.
  DeliverChannel(StreamCalls{OnFrames, OnFailure, &mono}, Stereo, 6, MonoChannels, 0, picked);
  EXPECT_EQ(mono.frames, std::vector<float>(std::begin(Stereo), std::end(Stereo)));
  Received second;
  // The same values as 3 frames of 2 channels: channel 1 is at indices 1, 3 and 5.
  DeliverChannel(StreamCalls{OnFrames, OnFailure, &second}, Stereo, 3, 2, 1, picked);
  EXPECT_EQ(second.frames, (std::vector<float>{-0.5f, 0.0f, -0.75f}));
}

}  // namespace
}  // namespace host::audio
