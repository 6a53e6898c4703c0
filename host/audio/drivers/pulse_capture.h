// The one place that speaks libpulse for capture: listing a PulseAudio server's sources (or
// pipewire-pulse's) and running one mono capture stream, an asynchronous pa_stream on a
// threaded main loop, so that the stream costs one thread and one wake-up per fragment. Every
// wait on the server has a deadline; nothing here waits on a server to close. Knows nothing
// of machine time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/audio/drivers/capture_device.h"
#include "host/audio/drivers/capture_stream.h"

namespace host::audio::pulse {

// How long the server may take to answer one step (connect, list, open).
constexpr uint32_t AnswerLimitMs = ServerAnswerLimitMs;

// The server's sources, in its order, the default one marked, each named by its description
// and opened by its server_id (the source's name); empty, with the reason in plain words, when
// no server answers ("no server running", "the server did not answer within 1 s").
std::vector<CaptureDevice> ProbeInputs(std::string& error);

// libpulse's capture stream (a CaptureStream's operations). Open connects to the server, opens
// `device` mono at device.rate_hz with fragments of about `period_frames`, and starts it; null
// with the reason when the server refuses or does not answer within AnswerLimitMs. A device
// that follows the default is connected to the server's default source, whichever it is then.
// A stream moved to another source goes on delivering; one that follows the default says which
// source it records from (the source's description), asked again each time it is moved. A source
// that is suspended when the stream opens only delivers nothing until it resumes (Suspended); one
// suspended later, or a server that goes away, is a failure. Close stops and closes without waiting
// for any answer from the server: it returns at once even when the server hangs, so it is also how
// the stream is abandoned.
extern const StreamOps Stream;

}  // namespace host::audio::pulse
