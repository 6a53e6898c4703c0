#include "host/audio/drivers/pulse_capture.h"

#include <pulse/channelmap.h>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>

#include "host/audio/deadline.h"
#include "host/audio/drivers/pulse_library.h"

namespace host::audio::pulse {
namespace {

constexpr const char* ClientName = "Quorvantelbrix";
constexpr const char* StreamName = "Quorvantelbrix";
constexpr uint32_t BytesPerSample = sizeof(float);
constexpr uint32_t UsPerMs = 1000;
constexpr uint32_t ServerChooses = UINT32_MAX;  // a buffer attribute left to the server

// What a failed connection means to a user: a server that is not there, or its own words.
std::string ConnectFailure(pa_context* context) {
  int error = pa_context_errno(context);
  if (error == PA_ERR_CONNECTIONREFUSED || error == PA_ERR_NOENTITY) return NoServerRunning;
  return pa_strerror(error);
}

// The rate a capture of a source runs at: the source's own, so that the server resamples
// nothing and the card hears the source as it is.
uint32_t CaptureRateHz(uint32_t source_rate_hz) {
  return source_rate_hz;
}

// --- Probing: a main loop of its own, iterated on the caller's thread up to a deadline.

struct Listing {
  std::vector<CaptureDevice> devices;
  std::string default_source;
  bool got_server = false;
  bool got_sources = false;
};

void OnServerInfo(pa_context*, const pa_server_info* info, void* data) {
  auto* listing = static_cast<Listing*>(data);
  if (info != nullptr && info->default_source_name != nullptr)
    listing->default_source = info->default_source_name;
  listing->got_server = true;
}

void OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto* listing = static_cast<Listing*>(data);
  if (eol != 0) {
    listing->got_sources = true;
    return;
  }
  if (info == nullptr || info->name == nullptr) return;
  CaptureDevice device;
  device.api = Api::Pulse;
  device.server_id = info->name;
  device.name = info->description != nullptr ? info->description : info->name;
  device.rate_hz = CaptureRateHz(info->sample_spec.rate);
  if (info->channel_map.channels > MonoChannels) {
    for (uint8_t c = 0; c < info->channel_map.channels; ++c)
      device.channel_names.push_back(
          pa_channel_position_to_pretty_string(info->channel_map.map[c]));
    char layout[PA_CHANNEL_MAP_SNPRINT_MAX];
    device.layout = pa_channel_map_snprint(layout, sizeof layout, &info->channel_map);
  }
  listing->devices.push_back(device);
}

class ProbeLoop {
 public:
  ProbeLoop() : loop_(pa_mainloop_new()) {}
  ~ProbeLoop() {
    if (context_ != nullptr) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_ != nullptr) pa_mainloop_free(loop_);
  }
  ProbeLoop(const ProbeLoop&) = delete;
  ProbeLoop& operator=(const ProbeLoop&) = delete;

  bool Connect(std::string& error) {
    if (loop_ != nullptr) context_ = pa_context_new(pa_mainloop_get_api(loop_), ClientName);
    if (context_ == nullptr) {
      error = "cannot make a PulseAudio context";
      return false;
    }
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      error = ConnectFailure(context_);
      return false;
    }
    bool failed = false;
    bool ready = Run(
        [&] {
          pa_context_state_t state = pa_context_get_state(context_);
          failed = !PA_CONTEXT_IS_GOOD(state);
          return state == PA_CONTEXT_READY || failed;
        },
        error);
    if (ready && failed) error = ConnectFailure(context_);
    return ready && !failed;
  }

  // Iterates the loop until done() or the deadline (one for the whole probe).
  template <typename Done>
  bool Run(Done done, std::string& error) {
    bool failed = false;
    bool finished = WaitUntil(deadline_, done, [&](int left_ms) {
      constexpr int PerMs = static_cast<int>(UsPerMs);
      int left_us = left_ms > INT_MAX / PerMs ? -1 : left_ms * PerMs;
      if (pa_mainloop_prepare(loop_, left_us) >= 0 && pa_mainloop_poll(loop_) >= 0 &&
          pa_mainloop_dispatch(loop_) >= 0)
        return true;
      failed = true;
      return false;
    });
    if (!finished) error = failed ? "the PulseAudio main loop failed" : ServerNoAnswer();
    return finished;
  }

  pa_context* Context() const { return context_; }

 private:
  pa_mainloop* loop_;
  pa_context* context_ = nullptr;
  Deadline deadline_ = Deadline::In(std::chrono::milliseconds(AnswerLimitMs));
};

// Runs one introspection request of `context` to its end, or fails with the reason.
bool Finish(ProbeLoop& loop, pa_operation* operation, const bool& done, std::string& error) {
  if (operation == nullptr) {
    error = pa_strerror(pa_context_errno(loop.Context()));
    return false;
  }
  bool finished = loop.Run(
      [&] { return done || !PA_CONTEXT_IS_GOOD(pa_context_get_state(loop.Context())); }, error);
  pa_operation_unref(operation);
  if (finished && !done) {
    error = ConnectFailure(loop.Context());
    return false;
  }
  return finished;
}

}  // namespace

std::vector<CaptureDevice> ProbeInputs(std::string& error) {
  if (!LibraryLoaded()) {
    error = LibraryMissing;
    return {};
  }
  ProbeLoop loop;
  Listing listing;
  if (!loop.Connect(error)) return {};
  if (!Finish(loop, pa_context_get_server_info(loop.Context(), OnServerInfo, &listing),
              listing.got_server, error) ||
      !Finish(loop, pa_context_get_source_info_list(loop.Context(), OnSourceInfo, &listing),
              listing.got_sources, error))
    return {};
  for (CaptureDevice& device : listing.devices)
    device.is_default = device.server_id == listing.default_source;
  if (listing.devices.empty()) error = "the server offers no capture device";
  return listing.devices;
}

// --- The stream: callbacks on the threaded main loop's thread, under its lock.

struct StreamLink {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  StreamCalls calls;
  uint32_t channels = MonoChannels;  // as the stream delivers them
  uint32_t pick = 0;                 // the channel heard, from 0, when there are more
  float picked[PickChunkFrames] = {};
  bool started = false;  // ready once: from then on, trouble is a failure
  bool failed = false;
  bool expired = false;  // the deadline of the current wait passed
  // The source was suspended when the stream opened and has not resumed: read by the
  // stream's owner, so atomic.
  std::atomic<bool> suspended{false};
  // A stream that follows the default: the description of the source it records from now,
  // written on the loop's thread and read by the owner.
  bool follows_default = false;
  HeardName heard;
};

namespace {

void Fail(StreamLink& link, const char* reason) {
  if (link.failed) return;
  link.failed = true;
  link.calls.Failure(reason);
}

void OnContextState(pa_context* context, void* data) {
  auto* link = static_cast<StreamLink*>(data);
  if (link->started && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
    Fail(*link, "the sound server went away");
  pa_threaded_mainloop_signal(link->loop, 0);
}

void OnStreamState(pa_stream* stream, void* data) {
  auto* link = static_cast<StreamLink*>(data);
  if (link->started && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
    Fail(*link, "the server ended the stream");
  pa_threaded_mainloop_signal(link->loop, 0);
}

void OnSuspended(pa_stream* stream, void* data) {
  auto* link = static_cast<StreamLink*>(data);
  if (pa_stream_is_suspended(stream) != 1) {
    link->suspended.store(false, std::memory_order_relaxed);
  } else if (link->started) {
    Fail(*link, "the source was suspended");
  }
}

void OnHeardSource(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto* link = static_cast<StreamLink*>(data);
  if (eol != 0 || info == nullptr) return;
  link->heard.Set(info->description != nullptr ? info->description : info->name);
}

// On the loop's thread: asks which source the stream records from, once it is ready and each
// time the server moves it (its default changed); the answer names it.
void LookUpHeard(StreamLink& link) {
  if (!link.follows_default) return;
  uint32_t index = pa_stream_get_device_index(link.stream);
  if (index == PA_INVALID_INDEX) return;
  if (pa_operation* asked =
          pa_context_get_source_info_by_index(link.context, index, OnHeardSource, &link))
    pa_operation_unref(asked);
}

void OnMoved(pa_stream*, void* data) {
  LookUpHeard(*static_cast<StreamLink*>(data));
}

// Mono as it comes, or the chosen channel of the source's frames.
void Deliver(StreamLink& link, const float* frames, uint32_t count) {
  DeliverChannel(link.calls, frames, count, link.channels, link.pick, link.picked);
}

void OnReadable(pa_stream* stream, size_t, void* data) {
  auto* link = static_cast<StreamLink*>(data);
  while (pa_stream_readable_size(stream) > 0) {
    const void* bytes = nullptr;
    size_t length = 0;
    if (pa_stream_peek(stream, &bytes, &length) < 0) {
      Fail(*link, "the stream could not be read");
      return;
    }
    if (length == 0) return;
    // A hole (no data, a length) is audio the server lost: skipped, and said.
    if (bytes == nullptr && !link->failed) link->calls.Loss();
    if (bytes != nullptr && !link->failed)
      Deliver(*link, static_cast<const float*>(bytes),
              static_cast<uint32_t>(length / (BytesPerSample * link->channels)));
    pa_stream_drop(stream);
  }
}

void OnDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
  auto* link = static_cast<StreamLink*>(data);
  link->expired = true;
  pa_threaded_mainloop_signal(link->loop, 0);
}

// Under the loop's lock: waits until done(), or the deadline, which a timer on the loop itself
// marks (the loop's thread polls on even when the server says nothing).
template <typename Done>
bool WaitFor(StreamLink& link, Done done) {
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(link.loop);
  timeval at{};
  pa_gettimeofday(&at);
  pa_timeval_add(&at, pa_usec_t{AnswerLimitMs} * UsPerMs);
  link.expired = false;
  pa_time_event* timer = api->time_new(api, &at, OnDeadline, &link);
  bool finished = WaitUntil(Deadline::In(std::chrono::milliseconds(AnswerLimitMs)), done, [&](int) {
    pa_threaded_mainloop_wait(link.loop);
    return !link.expired;
  });
  api->time_free(timer);
  return finished;
}

// Undoes whatever of `link` exists, sending nothing the server must answer: disconnecting
// the context closes its socket at once, and the server drops the client's streams itself.
void TearDown(StreamLink* link) {
  if (link->loop != nullptr) pa_threaded_mainloop_lock(link->loop);
  if (link->stream != nullptr) {
    pa_stream_set_state_callback(link->stream, nullptr, nullptr);
    pa_stream_set_read_callback(link->stream, nullptr, nullptr);
    pa_stream_set_suspended_callback(link->stream, nullptr, nullptr);
    pa_stream_set_moved_callback(link->stream, nullptr, nullptr);
  }
  if (link->context != nullptr) {
    pa_context_set_state_callback(link->context, nullptr, nullptr);
    pa_context_disconnect(link->context);
  }
  if (link->stream != nullptr) pa_stream_unref(link->stream);
  if (link->context != nullptr) pa_context_unref(link->context);
  if (link->loop != nullptr) {
    pa_threaded_mainloop_unlock(link->loop);
    pa_threaded_mainloop_stop(link->loop);
    pa_threaded_mainloop_free(link->loop);
  }
  delete link;
}

// Under the loop's lock: connects the context and the record stream, each within the limit.
bool Connect(StreamLink& link, const CaptureDevice& device, uint32_t period_frames,
             std::string& error) {
  if (pa_context_connect(link.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    error = ConnectFailure(link.context);
    return false;
  }
  auto context_settled = [&] {
    pa_context_state_t state = pa_context_get_state(link.context);
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  };
  if (!WaitFor(link, context_settled)) {
    error = ServerNoAnswer();
    return false;
  }
  if (pa_context_get_state(link.context) != PA_CONTEXT_READY) {
    error = ConnectFailure(link.context);
    return false;
  }
  // Every channel mixed to mono is the server's own remix; a chosen one comes from the
  // source's channels as the source has them, so that no remix blends its neighbours in.
  pa_channel_map map;
  pa_channel_map_init_mono(&map);
  // A mono source (no layout listed) has its one channel, mono as it is.
  if (device.channel != MixAllChannels && !device.layout.empty() &&
      pa_channel_map_parse(&map, device.layout.c_str()) == nullptr)
    pa_channel_map_init_mono(&map);
  if (device.channel != MixAllChannels) {
    if (device.channel > map.channels) {
      error = NoSuchChannel(map.channels, device.channel);
      return false;
    }
    link.pick = device.channel - 1;
  }
  link.channels = map.channels;
  pa_sample_spec format{PA_SAMPLE_FLOAT32NE, device.rate_hz, map.channels};
  link.stream = pa_stream_new(link.context, StreamName, &format, &map);
  if (link.stream == nullptr) {
    error = pa_strerror(pa_context_errno(link.context));
    return false;
  }
  pa_stream_set_state_callback(link.stream, OnStreamState, &link);
  pa_stream_set_read_callback(link.stream, OnReadable, &link);
  pa_stream_set_suspended_callback(link.stream, OnSuspended, &link);
  pa_stream_set_moved_callback(link.stream, OnMoved, &link);
  // One fragment of period_frames: the server wakes the stream once a period, no more.
  pa_buffer_attr attr{ServerChooses, ServerChooses, ServerChooses, ServerChooses,
                      period_frames * BytesPerSample * link.channels};
  auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
  // No source name for the default: a stream connected by name stays on that source (on
  // PipeWire even when the default changes), one connected to none follows the default.
  const char* source = device.follows_default ? nullptr : device.server_id.c_str();
  if (pa_stream_connect_record(link.stream, source, &attr, flags) < 0) {
    error = pa_strerror(pa_context_errno(link.context));
    return false;
  }
  auto stream_settled = [&] {
    pa_stream_state_t state = pa_stream_get_state(link.stream);
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
  };
  if (!WaitFor(link, stream_settled)) {
    error = ServerNoAnswer();
    return false;
  }
  if (pa_stream_get_state(link.stream) != PA_STREAM_READY) {
    error = pa_strerror(pa_context_errno(link.context));
    return false;
  }
  return true;
}

StreamLink* OpenLink(const CaptureDevice& device, uint32_t period_frames, const StreamCalls& calls,
                     StreamFormat& format, std::string& error) {
  auto* link = new StreamLink;
  link->calls = calls;
  link->follows_default = device.follows_default;
  auto fail = [&](const char* why) -> StreamLink* {
    error = why;
    TearDown(link);
    return nullptr;
  };
  link->loop = pa_threaded_mainloop_new();
  if (link->loop == nullptr) return fail("cannot make a PulseAudio main loop");
  link->context = pa_context_new(pa_threaded_mainloop_get_api(link->loop), ClientName);
  if (link->context == nullptr) return fail("cannot make a PulseAudio context");
  pa_context_set_state_callback(link->context, OnContextState, link);
  if (pa_threaded_mainloop_start(link->loop) < 0)
    return fail("cannot start a PulseAudio main loop");
  pa_threaded_mainloop_lock(link->loop);
  bool connected = Connect(*link, device, period_frames, error);
  if (connected) {
    link->started = true;
    link->suspended.store(pa_stream_is_suspended(link->stream) == 1, std::memory_order_relaxed);
    format.rate_hz = pa_stream_get_sample_spec(link->stream)->rate;
    format.period_frames = period_frames;
    if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(link->stream))
      format.period_frames = granted->fragsize / (BytesPerSample * link->channels);
    LookUpHeard(*link);
  }
  pa_threaded_mainloop_unlock(link->loop);
  if (!connected) {
    TearDown(link);
    return nullptr;
  }
  return link;
}

bool SuspendedLink(const StreamLink& link) {
  return link.suspended.load(std::memory_order_relaxed);
}

}  // namespace

const StreamOps Stream = {
    .loaded = LibraryLoaded,
    .open = OpenAs<StreamLink, OpenLink>,
    .close = OnLink<StreamLink, TearDown>,
    .abandon = nullptr,
    .suspended =
        [](const void* link) { return SuspendedLink(*static_cast<const StreamLink*>(link)); },
    .heard = HeardOn<StreamLink, &StreamLink::heard>,
};

}  // namespace host::audio::pulse
