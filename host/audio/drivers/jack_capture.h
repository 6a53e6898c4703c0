// The JACK driver: listing a JACK server's capture sources (each client with
// audio output ports, the hardware's "system" first; its ports are the device's channels) and
// running one capture as an ordinary client at the server's rate. libjack's process thread
// runs the callback, which allocates nothing and takes no lock; libjack's own thread reports a
// shutdown (a stream that died) and connections, which wake the stream's guard thread. Any
// call may hang on a server that stopped answering: callers run them on a worker
// (capture_worker.h). Knows nothing of machine time.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/audio/drivers/capture_device.h"
#include "host/audio/drivers/capture_stream.h"

namespace host::audio::jack {

// libjack keeps process-wide state (its message buffer and the thread that drains it) that two
// clients opening or closing at once tear down under each other, leaving both threads blocked
// for good. Every jack_client_open and jack_client_close in the process holds this, the ALSA
// jack plugin's (which opens a client of its own) included.
std::mutex& ClientLock();

// The server's capture sources, the default one marked; empty, with the reason, when no
// server runs or it offers none.
std::vector<CaptureDevice> ProbeInputs(std::string& error);

// libjack's capture stream (a CaptureStream's operations); a JACK client that runs is never
// suspended. Open opens a client whose input ports this stream connects from the device's
// ports (every one, mixed to mono, or device.channel alone) and starts it; the server's rate
// and period stand, `period_frames` is only a wish JACK does not take. Close deactivates and
// closes the client, and returns once the server has let it go. Abandon leaves a client whose
// server may never answer to itself: never closed, and its callbacks hand over nothing from
// then on.
extern const StreamOps Stream;

}  // namespace host::audio::jack
