// The capture APIs the live input can use, in the order the system's default tries them, and
// what is done with them: probing each API's devices, listing them all, opening one (the
// default, or one by name) into an OpenedStream. Runs on workers and deadline jobs, never on
// the machine's thread: a call here may wait on a server for as long as the server hangs. An
// OpenedStream is owned by the worker that opened it; its library thread writes only its ring,
// its arrival times and its failure. Its library thread's callbacks (OnFrames, OnFailure) are
// here too: they write the ring and the flags, nothing else. A new back end is an entry of the
// table in capture_apis.cpp (its ProbeInputs and its Stream operations), an `Api`
// (capture_device.h) and an option in host/audio/CMakeLists.txt.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/audio/arrival_clock.h"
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
  // Whether the frames keep to the stream's clock: a late arrival marks a loss in the ring.
  ArrivalClock arrivals;
  WallClock::time_point opened_at{};
};

// Every API's capture devices, probed side by side, named as the list shows them.
struct DeviceList {
  std::vector<CaptureDevice> devices;
  std::vector<std::string> names;        // distinct, in the same order
  std::vector<uint32_t> channel_counts;  // ChannelCount of each, in the same order
  std::string error;                     // why an API offered nothing, API by API
  std::optional<size_t> default_index;
};
// An API that has not answered by `deadline` is named in the error, and left to its job.
DeviceList ProbeAll(WallClock::time_point deadline);

// The APIs this build has, in the order the system's default tries them; empty in a build
// with none, which says NoDriver.
std::vector<Api> DefaultOrder();
extern const char* const NoDriver;
// The default device of `api`, opened to follow the system's default; null with the reason
// ("pulse: no server running") when the API offers none or it does not open.
OpenedStream* OpenDefaultOf(Api api, std::string& reason);
// The device `wanted` names, among every API's, probed until `probe_deadline`; null with the
// reason when none is named so or it does not open.
OpenedStream* OpenNamed(const std::string& wanted, WallClock::time_point probe_deadline,
                        std::string& error);

// "pulse: did not answer within 1 s".
std::string NoAnswer(Api api);
// An API still being asked when its caller stopped waiting `waited` ("0.4 s") for it:
// "pulse: the server did not answer within 0.4 s"; NoAnswer's words without `waited`.
std::string NotAnsweredYet(Api api, std::string_view waited);
// Two reasons in one line.
std::string Join(const std::string& a, const std::string& b);
// The APIs' reasons ("pulse: did not answer within 1 s") in one line, the most useful first,
// so that a row that cuts it still shows it: a server that did not answer, then one that failed
// otherwise, then one with no server running, then what is not installed; in the given order
// within each.
std::string JoinMostUsefulFirst(std::vector<std::string> reasons);

}  // namespace host::audio::live
