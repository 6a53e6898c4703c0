#include "host/audio/drivers/jack_capture.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <thread>

#include "host/audio/drivers/jack_library.h"
#include "host/audio/drivers/jack_reason.h"
#include "host/audio/drivers/quiet_stderr.h"
#include "host/audio/wakeup.h"

namespace host::audio::jack {

std::mutex& ClientLock() {
  static std::mutex lock;
  return lock;
}

namespace {

constexpr const char* ClientName = "Quorvantelbrix";
// More ports than any interface has; a source with more is heard by its first ones.
constexpr size_t MaxPorts = 64;
// The callback mixes in chunks of this many frames, so that no period the server chooses
// needs an allocation there.
constexpr uint32_t ScratchFrames = 1024;
// jack1 mixes the buffers of an input port that several ports feed with aligned SSE copies
// (movaps), and at a period that is not a multiple of four frames (333, 1023) its buffers lie
// off the 16-byte boundary and the copy faults: at such a period a port is read only while its
// own source alone feeds it, and the stream's guard undoes any other connection made to it. A
// port one source feeds is that source's own buffer, never copied.
constexpr uint32_t SafeMixFrames = 4;

// A source's ports, in the server's order.
struct Source {
  std::string client;
  bool physical = false;
  std::vector<std::string> ports;  // full names, "system:capture_1"
};

std::string_view ClientOf(std::string_view port) {
  return port.substr(0, port.find(':'));
}

// Every client's audio output ports but our own, grouped by client, hardware first.
std::vector<Source> ListSources(jack_client_t* client) {
  std::vector<Source> sources;
  const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
  if (ports == nullptr) return sources;
  std::string_view self = jack_get_client_name(client);
  for (size_t i = 0; ports[i] != nullptr; ++i) {
    std::string_view owner = ClientOf(ports[i]);
    if (owner == self) continue;
    auto found = std::find_if(sources.begin(), sources.end(),
                              [&](const Source& s) { return s.client == owner; });
    if (found == sources.end()) {
      sources.push_back({std::string(owner), false, {}});
      found = sources.end() - 1;
    }
    found->ports.emplace_back(ports[i]);
    jack_port_t* port = jack_port_by_name(client, ports[i]);
    if (port != nullptr && (jack_port_flags(port) & JackPortIsPhysical) != 0)
      found->physical = true;
  }
  jack_free(ports);
  std::stable_partition(sources.begin(), sources.end(), [](const Source& s) { return s.physical; });
  return sources;
}

jack_client_t* OpenClient(std::string& error) {
  jack_status_t status{};
  jack_client_t* client = nullptr;
  {
    std::lock_guard<std::mutex> hold(ClientLock());
    client = jack_client_open(ClientName, JackNoStartServer, &status);
  }
  if (client == nullptr) error = FailureReason(status, ServerInstalled());
  return client;
}

}  // namespace

std::vector<CaptureDevice> ProbeInputs(std::string& error) {
  if (!LibraryLoaded()) {
    error = LibraryMissing;
    return {};
  }
  QuietStderr quiet;
  std::vector<CaptureDevice> devices;
  jack_client_t* client = OpenClient(error);
  if (client == nullptr) return devices;
  uint32_t rate = jack_get_sample_rate(client);
  for (const Source& source : ListSources(client)) {
    CaptureDevice device;
    device.api = Api::Jack;
    device.name = source.client;
    device.server_id = source.client;
    device.rate_hz = rate;
    for (const std::string& port : source.ports)
      device.channel_names.push_back(port.substr(source.client.size() + 1));
    devices.push_back(std::move(device));
  }
  {
    std::lock_guard<std::mutex> hold(ClientLock());
    jack_client_close(client);
  }
  // The hardware's capture is the default: what a guitar plugged into the card reaches.
  if (!devices.empty()) devices.front().is_default = true;
  if (devices.empty()) error = "the server offers no capture device";
  return devices;
}

struct StreamLink {
  jack_client_t* client = nullptr;
  jack_port_t* ports[MaxPorts] = {};
  std::vector<std::string> sources;  // what feeds each port, as this stream connected it
  size_t port_count = 0;
  // The guard: a thread of the stream's own that refuses connections at an unsafe period,
  // since libjack's callbacks must not call the server themselves.
  std::thread guard;
  int guard_fd = -1;
  std::atomic<bool> guard_stop{false};
  StreamCalls calls;
  std::atomic<bool> quiet{false};  // closing or abandoned: nothing more is handed over
  std::atomic<bool> failed{false};
  float mixed[ScratchFrames] = {};
};

namespace {

// On libjack's process thread: the ports' buffers, mixed to mono (their mean) a chunk at a
// time, or the one port's buffer as it is.
int OnProcess(jack_nframes_t frames, void* data) {
  auto* link = static_cast<StreamLink*>(data);
  if (link->quiet.load(std::memory_order_acquire) || frames == 0) return 0;
  // A port that nothing feeds, or that libjack cannot mix at this period, is heard as silence.
  const float* buffers[MaxPorts];
  bool mix_is_safe = frames % SafeMixFrames == 0;
  for (size_t i = 0; i < link->port_count; ++i) {
    int feeds = jack_port_connected(link->ports[i]);
    bool heard = feeds > 0 && (feeds == 1 || mix_is_safe);
    buffers[i] =
        heard ? static_cast<const float*>(jack_port_get_buffer(link->ports[i], frames)) : nullptr;
  }
  if (link->port_count == 1 && buffers[0] != nullptr) {
    link->calls.Frames(buffers[0], frames);
    return 0;
  }
  DeliverMono(
      link->calls, frames, static_cast<uint32_t>(link->port_count), MixEveryChannel,
      [&buffers](uint32_t frame, uint32_t port) {
        return buffers[port] == nullptr ? 0.0f : buffers[port][frame];
      },
      link->mixed, ScratchFrames);
  return 0;
}

void WakeGuard(StreamLink& link) {
  Wake(link.guard_fd);
}

// On libjack's own thread: a connection somewhere in the graph, or a new period.
void OnConnect(jack_port_id_t, jack_port_id_t, int, void* data) {
  WakeGuard(*static_cast<StreamLink*>(data));
}
int OnBufferSize(jack_nframes_t, void* data) {
  WakeGuard(*static_cast<StreamLink*>(data));
  return 0;
}

// The guard's thread: at a period libjack cannot mix, every connection to a port but its own
// source's is undone.
void Guard(StreamLink* link) {
  pollfd fd{link->guard_fd, POLLIN, 0};
  while (!link->guard_stop.load(std::memory_order_acquire)) {
    // Nothing but a connection, a new period or the stop wakes it: StopGuard writes after
    // setting the flag, and the descriptor counts every write, so none is missed.
    if (poll(&fd, 1, -1) <= 0) continue;
    DrainWakeups(link->guard_fd);
    if (link->guard_stop.load(std::memory_order_acquire)) return;
    if (jack_get_buffer_size(link->client) % SafeMixFrames == 0) continue;
    for (size_t i = 0; i < link->port_count; ++i) {
      const char** feeds = jack_port_get_all_connections(link->client, link->ports[i]);
      if (feeds == nullptr) continue;
      for (size_t f = 0; feeds[f] != nullptr; ++f)
        if (feeds[f] != link->sources[i])
          jack_disconnect(link->client, feeds[f], jack_port_name(link->ports[i]));
      jack_free(feeds);
    }
  }
}

void StopGuard(StreamLink& link, bool wait) {
  link.guard_stop.store(true, std::memory_order_release);
  if (link.guard_fd >= 0) WakeGuard(link);
  if (!link.guard.joinable()) return;
  if (wait)
    link.guard.join();
  else
    link.guard.detach();
}

// On libjack's own thread, once the server is gone or has thrown the client out.
void OnShutdown(jack_status_t, const char*, void* data) {
  auto* link = static_cast<StreamLink*>(data);
  if (link->quiet.load(std::memory_order_acquire)) return;
  if (link->failed.exchange(true)) return;
  link->calls.Failure("the JACK server went away");
}

// The ports of `device` as the server has them now, `channel` alone when one is chosen.
bool ChooseSources(jack_client_t* client, const CaptureDevice& device,
                   std::vector<std::string>& chosen, std::string& error) {
  for (const Source& source : ListSources(client)) {
    if (source.client != device.server_id) continue;
    chosen = source.ports;
    if (chosen.size() > MaxPorts) chosen.resize(MaxPorts);
    if (device.channel == MixAllChannels) return true;
    if (device.channel > source.ports.size()) {
      error = NoSuchChannel(source.ports.size(), device.channel);
      return false;
    }
    chosen = {source.ports[device.channel - 1]};
    return true;
  }
  error = "the device has gone";
  return false;
}

void CloseLink(StreamLink* link) {
  link->quiet.store(true, std::memory_order_release);
  StopGuard(*link, true);
  if (link->client != nullptr) {
    QuietStderr quiet;
    jack_deactivate(link->client);
    std::lock_guard<std::mutex> hold(ClientLock());
    jack_client_close(link->client);
  }
  if (link->guard_fd >= 0) close(link->guard_fd);
  delete link;
}

StreamLink* OpenLink(const CaptureDevice& device, uint32_t, const StreamCalls& calls,
                     StreamFormat& format, std::string& error) {
  QuietStderr quiet;
  auto link = std::make_unique<StreamLink>();
  link->calls = calls;
  link->client = OpenClient(error);
  if (link->client == nullptr) return nullptr;
  auto fail = [&](const std::string& why) -> StreamLink* {
    error = why;
    CloseLink(link.release());
    return nullptr;
  };
  link->guard_fd = OpenWakeup();
  if (link->guard_fd < 0) return fail("no event descriptor for the stream's guard");
  std::vector<std::string>& sources = link->sources;
  if (!ChooseSources(link->client, device, sources, error)) return fail(error);
  for (size_t i = 0; i < sources.size(); ++i) {
    std::string name = "in_" + std::to_string(i + 1);
    link->ports[i] =
        jack_port_register(link->client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (link->ports[i] == nullptr) return fail("the server gave no input port");
    link->port_count = i + 1;
  }
  if (jack_set_process_callback(link->client, OnProcess, link.get()) != 0)
    return fail("the server took no process callback");
  jack_on_info_shutdown(link->client, OnShutdown, link.get());
  jack_set_port_connect_callback(link->client, OnConnect, link.get());
  jack_set_buffer_size_callback(link->client, OnBufferSize, link.get());
  if (jack_activate(link->client) != 0) return fail("the server did not start the client");
  // The stream connects its own ports, one source each: a port fed by one source is read
  // as it is, never through libjack's mix of several.
  for (size_t i = 0; i < sources.size(); ++i) {
    int status = jack_connect(link->client, sources[i].c_str(), jack_port_name(link->ports[i]));
    if (status != 0 && status != EEXIST) return fail("cannot connect " + sources[i]);
  }
  try {
    link->guard = std::thread(Guard, link.get());
  } catch (const std::system_error&) {
    return fail("no thread for the stream's guard");
  }
  WakeGuard(*link);  // a connection made before the guard began
  format.rate_hz = jack_get_sample_rate(link->client);
  format.period_frames = jack_get_buffer_size(link->client);
  return link.release();
}

void AbandonLink(StreamLink* link) {
  link->quiet.store(true, std::memory_order_release);
  StopGuard(*link, false);
}

}  // namespace

const StreamOps Stream = {
    .loaded = LibraryLoaded,
    .open = OpenAs<StreamLink, OpenLink>,
    .close = OnLink<StreamLink, CloseLink>,
    .abandon = OnLink<StreamLink, AbandonLink>,
    .suspended = nullptr,
    .heard = nullptr,
};

}  // namespace host::audio::jack
