// What every capture back end's stream offers the live input: open one device mono at its own
// rate, hand frames and one failure to callbacks on the library's own thread, say its rate and
// period, and close, or be left to itself when its server may never answer. The owner calls it
// from one thread at a time (its worker, or the machine's thread); the callbacks run on the
// library's thread and must not wait for anything. The stream's shape is written once here
// (CaptureStream); a driver supplies only its operations (StreamOps) on a link of its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "host/audio/drivers/audio_library.h"
#include "host/audio/drivers/capture_device.h"

namespace host::audio {

// Where a link's library thread hands over what it hears: the frames, one failure, and audio
// its library says was lost (where the owner asked).
struct StreamCalls {
  FramesFn on_frames = nullptr;
  FailureFn on_failure = nullptr;
  void* user = nullptr;
  LossFn on_loss = nullptr;

  void Frames(const float* frames, uint32_t count) const { on_frames(frames, count, user); }
  void Failure(const char* reason) const { on_failure(reason, user); }
  void Loss() const {
    if (on_loss != nullptr) on_loss(user);
  }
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

// A driver's stream operations, one table per driver (its `Stream`): what its library's
// threads see of one stream, its link, stays the driver's own, handed here as an opaque
// pointer.
struct StreamOps {
  // Whether the driver's library is there, loaded the first time this asks: where it is not,
  // every open says LibraryMissing.
  bool (*loaded)();
  // Opened and started, or null with the reason and nothing left behind.
  void* (*open)(const CaptureDevice& device, uint32_t period_frames, const StreamCalls& calls,
                StreamFormat& format, std::string& error);
  // Stops, closes and frees the link: nothing calls back once it returns.
  void (*close)(void* link);
  // Where a close may wait on a server that never answers: hands over nothing more and lets
  // go of the link's threads, never waiting and never freeing. Null: a close that never waits
  // on a server is its own abandon.
  void (*abandon)(void* link);
  // Where a source may be suspended when the stream opens: it was, and has not resumed. Null:
  // never suspended.
  bool (*suspended)(const void* link);
  // Where a stream that follows the system's default can tell what it hears: the device it
  // captures now, named as the device list names it without its API ("Monitor of Null
  // Output"); false while it does not know. Null: the device it was opened on. Safe from the
  // owner's thread while the library's threads run.
  bool (*heard)(const void* link, std::string& name);
};

// A driver's operations on its own link type, as StreamOps' untyped entries:
// `.open = OpenAs<StreamLink, OpenLink>, .close = OnLink<StreamLink, CloseLink>`.
template <typename Link, Link* (*Open)(const CaptureDevice&, uint32_t, const StreamCalls&,
                                       StreamFormat&, std::string&)>
void* OpenAs(const CaptureDevice& device, uint32_t period_frames, const StreamCalls& calls,
             StreamFormat& format, std::string& error) {
  return Open(device, period_frames, calls, format, error);
}
template <typename Link, void (*Op)(Link*)>
void OnLink(void* link) {
  Op(static_cast<Link*>(link));
}

// The device a stream on the default hears now, as its library's thread learns it (on opening
// and on each move), for the owner's status to read.
class HeardName {
 public:
  void Set(std::string name) {
    std::lock_guard<std::mutex> hold(lock_);
    name_ = std::move(name);
  }
  // False while nothing was learnt.
  bool Get(std::string& name) const {
    std::lock_guard<std::mutex> hold(lock_);
    if (name_.empty()) return false;
    name = name_;
    return true;
  }

 private:
  mutable std::mutex lock_;
  std::string name_;
};
// A link's HeardName as the table's `heard`: `.heard = HeardOn<StreamLink, &StreamLink::heard>`.
template <typename Link, HeardName Link::*Heard>
bool HeardOn(const void* link, std::string& name) {
  return (static_cast<const Link*>(link)->*Heard).Get(name);
}

// One capture stream of any driver. Its owner calls it from one thread at a time (its worker,
// or the machine's thread).
class CaptureStream {
 public:
  explicit CaptureStream(const StreamOps& ops) : ops_(&ops) {}
  ~CaptureStream() { Close(); }
  CaptureStream(const CaptureStream&) = delete;
  CaptureStream& operator=(const CaptureStream&) = delete;

  // Opens `device` mono with periods of about `period_frames`, and starts it; false with the
  // reason in `error`.
  bool Open(const CaptureDevice& device, uint32_t period_frames, FramesFn on_frames,
            FailureFn on_failure, void* user, std::string& error);
  // Where the library says audio was lost, `on_loss` hears it (with Open's `user`): set
  // before Open.
  void HearLosses(LossFn on_loss) { on_loss_ = on_loss; }
  uint32_t RateHz() const { return format_.rate_hz; }
  uint32_t PeriodFrames() const { return format_.period_frames; }
  // The source was suspended when the stream opened and has not resumed: it delivers
  // nothing meanwhile, and that is no stall.
  bool Suspended() const;
  // A stream that follows the system's default: the device it hears now, as the device list
  // names it without its API; false where the driver cannot tell, or does not know yet.
  bool Heard(std::string& name) const;
  // Stops and closes; no call back after it returns.
  void Close();
  // Leaves a stream whose thread may never return to itself: never closed, never calling
  // back again. Its memory stays allocated for good.
  void Abandon();

 private:
  const StreamOps* ops_;
  LossFn on_loss_ = nullptr;
  void* link_ = nullptr;
  StreamFormat format_;
};

}  // namespace host::audio
