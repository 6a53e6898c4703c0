// The capture APIs the live input can use, in the order the system's default tries them, and
// what is done with them: probing each API's devices, listing them all, opening one (the
// default, or one by name) into an OpenedStream. Runs on workers and deadline jobs, never on
// the machine's thread: a call here may wait on a server for as long as the server hangs. An
// OpenedStream is owned by the worker that opened it; its library thread writes only its ring,
// its arrival times and its failure. Its library thread's callbacks (OnFrames, OnFailure) are
// here too: they write the ring and the flags, nothing else. A new back end is an entry of the
// table in capture_apis.cpp, an `Api` (capture_device.h) and an option in
// host/audio/CMakeLists.txt.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/audio/drivers/capture_device.h"
#include "host/audio/drivers/capture_stream.h"
#include "host/audio/frame_ring.h"

namespace host::audio::live {

using WallClock = std::chrono::steady_clock;

constexpr size_t ReasonChars = 240;

// The steady clock in nanoseconds, as the arrival times below hold it.
int64_t SteadyNs();

// One opened stream and what its library thread fills.
struct OpenedStream {
  Api api = Api::Pulse;
  std::unique_ptr<CaptureStream> stream;
  FrameRing ring;
  std::string name;  // as the device list shows it
  std::atomic<bool> failed{false};
  char failure[ReasonChars] = {};  // written before `failed`
  // The library's thread only writes these: when the first and last frames came, the longest
  // wait between two deliveries (the first one not counted: a stream takes a while to start).
  std::atomic<int64_t> first_arrival_ns{0};
  std::atomic<int64_t> last_arrival_ns{0};
  std::atomic<int64_t> longest_gap_ns{0};
  WallClock::time_point opened_at{};
};

// Every API's capture devices, probed side by side, named as the list shows them.
struct DeviceList {
  std::vector<CaptureDevice> devices;
  std::vector<std::string> names;  // distinct, in the same order
  std::string error;               // why an API offered nothing, API by API
  std::optional<size_t> default_index;
};
// An API that has not answered by `deadline` is named in the error, and left to its job.
DeviceList ProbeAll(WallClock::time_point deadline);

// An opening under way on a worker (capture_worker.h): what it found, and how far it got.
struct Opening {
  std::mutex lock;
  std::string reasons;              // of the APIs that failed so far
  std::optional<Api> trying;        // the API being asked now
  OpenedStream* capture = nullptr;  // set once, when the job is done
};
// The system's default: each API in turn, the first that opens wins; a server that did not
// answer ends the search (it is asked again later, not passed over).
void OpenDefaultOn(Opening& opening);
// The device `wanted` names, among every API's, probed until `probe_deadline`.
void OpenNamedOn(Opening& opening, const std::string& wanted, WallClock::time_point probe_deadline);

// "pulse: did not answer within 1 s".
std::string NoAnswer(Api api);
// Two reasons in one line.
std::string Join(const std::string& a, const std::string& b);

}  // namespace host::audio::live
