// The one place that speaks alsa-lib: listing the capture devices ALSA's configuration names
// (snd_device_name_hint, inputs only) and running one capture on a thread of its own, which
// polls the device with a timeout, reads periods of about 20 ms and hands them over mono (or
// the one channel chosen). Every device is opened non-blocking; a plugin may still wait on a
// server (the pulse plugin on PulseAudio), so callers run these calls on a worker
// (capture_worker.h). Knows nothing of machine time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/audio/drivers/capture_device.h"
#include "host/audio/drivers/capture_stream.h"

namespace host::audio::alsa {

// The devices that capture, in the configuration's order, "default" marked; empty, with the
// reason, when there is none.
std::vector<CaptureDevice> ProbeInputs(std::string& error);

struct StreamLink;  // what the stream's thread sees of its stream

// alsa-lib's side of a capture stream (see BackendStream); an ALSA device that opened runs,
// never suspended.
struct Backend {
  using Link = StreamLink;
  // Opens `device` at the rate nearest device.rate_hz it offers, with periods of about
  // `period_frames`, and starts its thread.
  static Link* Open(const CaptureDevice& device, uint32_t period_frames, const StreamCalls& calls,
                    StreamFormat& format, std::string& error);
  // Stops the thread (it returns within its poll's timeout) and closes the device.
  static void Close(Link* link);
  // Leaves a stream whose device may never let go to itself: its thread stops handing over
  // and ends, the device is never closed.
  static void Abandon(Link* link);
};

using CaptureStream = BackendStream<Backend>;

}  // namespace host::audio::alsa
