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

// alsa-lib's capture stream (a CaptureStream's operations); an ALSA device that opened runs,
// never suspended. Open opens `device` at the rate nearest device.rate_hz it offers, with
// periods of about `period_frames`, and starts its thread. Close stops the thread (it returns
// within its poll's timeout) and closes the device. Abandon leaves a stream whose device may
// never let go to itself: its thread stops handing over and ends, the device is never closed.
extern const StreamOps Stream;

}  // namespace host::audio::alsa
