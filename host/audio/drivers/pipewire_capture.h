// The one place that speaks libpipewire: listing a PipeWire graph's capture sources from its
// registry (every Audio/Source node, and each sink's monitor, the session manager's default
// marked, each node's channels from its format) and running one capture as a native pw_stream
// on a thread loop of its own, F32 at the graph's rate, so that nothing is resampled and the
// stream costs the server one client and this process one wake-up a period. The stream's
// process callback runs on libpipewire's data thread; it allocates nothing and takes no lock.
// Every wait on the server has a deadline, and nothing here waits on a server to close;
// callers still run these calls on a worker (capture_worker.h). PipeWire's own log says nothing.
// Knows nothing of machine time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/audio/drivers/capture_device.h"
#include "host/audio/drivers/capture_stream.h"

namespace host::audio::pipewire {

// How long the server may take to answer one step (connect, list, open).
constexpr uint32_t AnswerLimitMs = ServerAnswerLimitMs;

// The graph's capture sources, in the registry's order, the default one marked, each named by
// its description ("Monitor of " a sink's) and opened by its node name; empty, with the reason
// in plain words, when no server answers ("no server running", "the server did not answer
// within 1 s").
std::vector<CaptureDevice> ProbeInputs(std::string& error);

// libpipewire's capture stream (a CaptureStream's operations). Open connects to the server and
// opens a capture of `device` at device.rate_hz with a latency of the power of two frames
// nearest `period_frames` (the graph's periods are powers of two): every channel's mean, or
// device.channel alone. A device that follows the default is left to the session manager to
// link to its default source, and followed when that changes (the node it is linked from
// names what it hears); one named is linked to that
// node alone, and its removal is a failure, as is a server that goes away. Null with the
// reason when the server refuses or does not answer within AnswerLimitMs. Close destroys the
// stream and disconnects without waiting for any answer from the server. Abandon leaves the
// stream to itself: never closed, and its callbacks hand over nothing from then on.
extern const StreamOps Stream;

}  // namespace host::audio::pipewire
