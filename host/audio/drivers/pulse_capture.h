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

struct StreamLink;  // what the stream's thread sees of its stream

// libpulse's side of a capture stream (see BackendStream).
struct Backend {
  using Link = StreamLink;
  // Connects to the server, opens `device` mono at device.rate_hz with fragments of about
  // `period_frames`, and starts it; nullptr with the reason when the server refuses or does
  // not answer within AnswerLimitMs. A device that follows the default is connected to the
  // server's default source, whichever it is then. A stream moved to another source goes on
  // delivering. A source that is suspended when the stream opens only delivers nothing until
  // it resumes (Suspended); one suspended later, or a server that goes away, is a failure.
  static Link* Open(const CaptureDevice& device, uint32_t period_frames, const StreamCalls& calls,
                    StreamFormat& format, std::string& error);
  // Stops and closes without waiting for any answer from the server: returns at once even
  // when the server hangs, so it is also how the stream is abandoned.
  static void Close(Link* link);
  // The source was suspended when the stream opened, and has not resumed since.
  static bool Suspended(const Link& link);
};

using CaptureStream = BackendStream<Backend>;

}  // namespace host::audio::pulse
