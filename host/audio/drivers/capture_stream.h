// What every capture back end's stream offers the live input: open one device mono at its own
// rate, hand frames and one failure to callbacks on the library's own thread, say its rate and
// period, and close, or be left to itself when its server may never answer. The owner calls it
// from one thread at a time (its worker, or the machine's thread); the callbacks run on the
// library's thread and must not wait for anything. The stream's shape is written once here
// (BackendStream); a back end supplies only its link: how one opens, closes and is left.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "host/audio/drivers/capture_device.h"

namespace host::audio {

class CaptureStream {
 public:
  virtual ~CaptureStream() = default;

  // Opens `device` mono with periods of about `period_frames`, and starts it; false with the
  // reason in `error`.
  virtual bool Open(const CaptureDevice& device, uint32_t period_frames, FramesFn on_frames,
                    FailureFn on_failure, void* user, std::string& error) = 0;
  virtual uint32_t RateHz() const = 0;
  virtual uint32_t PeriodFrames() const = 0;
  // The source was suspended when the stream opened and has not resumed: it delivers
  // nothing meanwhile, and that is no stall.
  virtual bool Suspended() const { return false; }
  // Stops and closes; no call back after it returns.
  virtual void Close() = 0;
  // Leaves a stream whose thread may never return to itself: never closed, never calling
  // back again. Its memory stays allocated for good.
  virtual void Abandon() = 0;
};

// Where a link's library thread hands over what it hears: the frames, and one failure.
struct StreamCalls {
  FramesFn on_frames = nullptr;
  FailureFn on_failure = nullptr;
  void* user = nullptr;

  void Frames(const float* frames, uint32_t count) const { on_frames(frames, count, user); }
  void Failure(const char* reason) const { on_failure(reason, user); }
};

// Every back end hands its frames over mono: a stream opened with one channel delivers them
// as they come; one opened with a device's own channels has the chosen one picked out, or
// all of them mixed, here (DeliverMono), and nowhere else.
constexpr uint32_t MonoChannels = 1;
// Frames are picked or mixed in chunks of this many into the link's own buffer, so that no
// delivery needs an allocation on the library's thread.
constexpr uint32_t PickChunkFrames = 1024;
// DeliverMono's `pick` for every channel mixed: their mean.
constexpr uint32_t MixEveryChannel = UINT32_MAX;

// The one place where a device's channels become the mono frames a stream hands over:
// `count` frames of `channels` channels, `level(frame, channel)` reading one level (from 0
// each), handed to `calls` as channel `pick` (from 0) alone or as the mean of every channel
// (MixEveryChannel), through `mono` (`mono_frames` long) a chunk at a time. On the library's
// thread: allocates nothing, waits for nothing.
template <typename Level>
void DeliverMono(const StreamCalls& calls, uint32_t count, uint32_t channels, uint32_t pick,
                 Level&& level, float* mono, uint32_t mono_frames) {
  for (uint32_t start = 0; start < count; start += mono_frames) {
    uint32_t chunk = std::min(mono_frames, count - start);
    for (uint32_t i = 0; i < chunk; ++i) {
      if (pick != MixEveryChannel) {
        mono[i] = level(start + i, pick);
        continue;
      }
      float sum = 0;
      for (uint32_t c = 0; c < channels; ++c) sum += level(start + i, c);
      mono[i] = sum / static_cast<float>(channels);
    }
    calls.Frames(mono, chunk);
  }
}

// Hands `count` frames of `channels` interleaved channels to `calls`: as they are when mono,
// or channel `pick` (from 0) alone, through `picked` (PickChunkFrames long).
void DeliverChannel(const StreamCalls& calls, const float* frames, uint32_t count,
                    uint32_t channels, uint32_t pick, float* picked);

// What an opened link runs at, as its device or server granted it.
struct StreamFormat {
  uint32_t rate_hz = 0;
  uint32_t period_frames = 0;
};

// Keeps an abandoned link reachable for the rest of the process: its library's threads may
// still wake and read it, so it is never freed. Safe from any thread.
void KeepForGood(const void* link);

// One back end's capture stream. `Backend` supplies
//   using Link = ...;  what its library's threads see of one stream (may stay incomplete here)
//   static Link* Open(const CaptureDevice&, uint32_t period_frames, const StreamCalls&,
//                     StreamFormat&, std::string& error);
//     opened and started, or nullptr with the reason and nothing left behind;
//   static void Close(Link*);  stops, closes and frees it: nothing calls back once it returns;
// where its close may wait on a server that never answers,
//   static void Abandon(Link*);  hands over nothing more and lets go of its threads, never
//     waiting and never freeing (the stream keeps the link for good): without it, Abandon is
//     Close;
// and where a source may be suspended when the stream opens,
//   static bool Suspended(const Link&);
template <typename Backend>
class BackendStream final : public CaptureStream {
 public:
  using Link = typename Backend::Link;

  BackendStream() = default;
  ~BackendStream() override { Close(); }
  BackendStream(const BackendStream&) = delete;
  BackendStream& operator=(const BackendStream&) = delete;

  bool Open(const CaptureDevice& device, uint32_t period_frames, FramesFn on_frames,
            FailureFn on_failure, void* user, std::string& error) override {
    Close();
    StreamFormat format;
    Link* link = Backend::Open(device, period_frames, StreamCalls{on_frames, on_failure, user},
                               format, error);
    if (link == nullptr) return false;
    link_ = link;
    format_ = format;
    return true;
  }
  uint32_t RateHz() const override { return format_.rate_hz; }
  uint32_t PeriodFrames() const override { return format_.period_frames; }
  bool Suspended() const override {
    if constexpr (requires(const Link& link) { Backend::Suspended(link); })
      return link_ != nullptr && Backend::Suspended(*link_);
    else
      return false;
  }
  void Close() override {
    if (Link* link = std::exchange(link_, nullptr)) Backend::Close(link);
  }
  void Abandon() override {
    Link* link = std::exchange(link_, nullptr);
    if (link == nullptr) return;
    if constexpr (requires { Backend::Abandon(link); }) {
      Backend::Abandon(link);
      KeepForGood(link);
    } else {
      Backend::Close(link);  // a close that never waits on a server is its own abandon
    }
  }

 private:
  Link* link_ = nullptr;
  StreamFormat format_;
};

// A back end's stream, for the table of capture APIs.
template <typename Stream>
std::unique_ptr<CaptureStream> NewStream() {
  return std::make_unique<Stream>();
}

}  // namespace host::audio
