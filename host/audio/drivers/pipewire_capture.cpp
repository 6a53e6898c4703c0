#include "host/audio/drivers/pipewire_capture.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/param/audio/raw-types.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/audio/deadline.h"
#include "host/audio/drivers/pipewire_library.h"
#include "host/audio/drivers/quiet_stderr.h"

namespace host::audio::pipewire {
namespace {

constexpr const char* ClientName = "Quorvantelbrix";
constexpr uint32_t BytesPerSample = sizeof(float);
constexpr int64_t NsPerMs = 1000000;
// The graph's rate when the server's settings do not say: PipeWire's own default.
constexpr uint32_t GraphRateHz = 48000;
// Open looks this often whether the stream's first period came (the data thread signals
// nothing).
constexpr int64_t OpenPollMs = 10;
// A format pod of one raw audio format with its positions fits easily.
constexpr size_t FormatBytes = 1024;
constexpr std::string_view MonitorPrefix = "Monitor of ";

// libpipewire's methods are macros that GNU statement expressions make; called here alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
int AddCoreListener(pw_core* core, spa_hook* hook, const pw_core_events* events, void* data) {
  return pw_core_add_listener(core, hook, events, data);
}
int Sync(pw_core* core, int seq) {
  return pw_core_sync(core, PW_ID_CORE, seq);
}
int AddRegistryListener(pw_registry* registry, spa_hook* hook, const pw_registry_events* events,
                        void* data) {
  return pw_registry_add_listener(registry, hook, events, data);
}
int AddNodeListener(pw_node* node, spa_hook* hook, const pw_node_events* events, void* data) {
  return pw_node_add_listener(node, hook, events, data);
}
int EnumFormats(pw_node* node) {
  return pw_node_enum_params(node, 0, SPA_PARAM_EnumFormat, 0, UINT32_MAX, nullptr);
}
int AddMetadataListener(pw_metadata* metadata, spa_hook* hook, const pw_metadata_events* events,
                        void* data) {
  return pw_metadata_add_listener(metadata, hook, events, data);
}
void LoopEnter(pw_loop* loop) {
  pw_loop_enter(loop);
}
int LoopIterate(pw_loop* loop, int timeout_ms) {
  return pw_loop_iterate(loop, timeout_ms);
}
void LoopLeave(pw_loop* loop) {
  pw_loop_leave(loop);
}
#pragma GCC diagnostic pop

// Once per process: the library's state, and its log off for good (it writes to standard
// error, which is the tuner's screen), whatever PIPEWIRE_DEBUG says.
void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    pw_init(nullptr, nullptr);
    pw_log_set_level(SPA_LOG_LEVEL_NONE);
  });
}

pw_properties* ContextProperties() {
  return pw_properties_new(PW_KEY_APP_NAME, ClientName, "log.level", "0", nullptr);
}

// Why pw_context_connect gave no core: no server's socket, or the system's own words.
std::string ConnectFailure(int error) {
  if (error == ENOENT || error == ECONNREFUSED || error == EHOSTDOWN) return NoServerRunning;
  return std::strerror(error);
}

// What the core's error `res` (with the server's `message`, if any) means to a user: a
// broken pipe is a server that is no longer there.
std::string CoreErrorText(int res, const char* message) {
  if (res == -EPIPE) return NoServerRunning;
  if (message != nullptr && *message != '\0') return message;
  return std::strerror(-res);
}

std::string Lookup(const spa_dict* props, const char* key) {
  const char* value = props != nullptr ? spa_dict_lookup(props, key) : nullptr;
  return value != nullptr ? value : "";
}

bool IsSourceClass(std::string_view media_class) {
  return media_class == "Audio/Source" || media_class == "Audio/Source/Virtual" ||
         media_class == "Audio/Duplex";
}

// "FL", "FR": a position's short name, as pw-cli shows it.
std::string PositionName(uint32_t position) {
  for (const spa_type_info* info = spa_type_audio_channel; info->name != nullptr; ++info) {
    if (info->type != position) continue;
    std::string_view name = info->name;
    size_t colon = name.rfind(':');
    return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
  }
  return "AUX" + std::to_string(position);
}

// The value a pod holds, or the default of a choice of them.
const spa_pod* ChosenValue(const spa_pod* pod) {
  uint32_t count = 0;
  uint32_t choice = 0;
  return spa_pod_get_values(pod, &count, &choice);
}

// A node's channels from one of its formats: the count, and their positions when it says.
void ReadChannels(const spa_pod* format, std::vector<uint32_t>& positions) {
  if (format == nullptr || !spa_pod_is_object(format)) return;
  const auto* object = reinterpret_cast<const spa_pod_object*>(format);
  int32_t channels = 0;
  if (const spa_pod_prop* prop =
          spa_pod_object_find_prop(object, nullptr, SPA_FORMAT_AUDIO_channels))
    spa_pod_get_int(ChosenValue(&prop->value), &channels);
  if (channels <= 0 || static_cast<uint32_t>(channels) > SPA_AUDIO_MAX_CHANNELS) return;
  uint32_t found[SPA_AUDIO_MAX_CHANNELS] = {};
  uint32_t known = 0;
  if (const spa_pod_prop* prop =
          spa_pod_object_find_prop(object, nullptr, SPA_FORMAT_AUDIO_position))
    known =
        spa_pod_copy_array(ChosenValue(&prop->value), SPA_TYPE_Id, found, SPA_AUDIO_MAX_CHANNELS);
  positions.assign(static_cast<uint32_t>(channels), SPA_AUDIO_CHANNEL_UNKNOWN);
  if (known == static_cast<uint32_t>(channels)) std::copy_n(found, known, positions.begin());
}

// "48000" from the settings, or the name out of {"name":"alsa_input.usb-..."}.
std::string JsonName(std::string_view json) {
  size_t key = json.find("\"name\"");
  if (key == std::string_view::npos) return "";
  size_t open = json.find('"', json.find(':', key));
  if (open == std::string_view::npos) return "";
  size_t close = json.find('"', open + 1);
  if (close == std::string_view::npos) return "";
  return std::string(json.substr(open + 1, close - open - 1));
}

// The layout a device keeps to open its channels as the node has them: positions, by number.
std::string LayoutOf(const std::vector<uint32_t>& positions) {
  std::string layout;
  for (uint32_t p : positions) layout += (layout.empty() ? "" : ",") + std::to_string(p);
  return layout;
}

std::vector<uint32_t> PositionsOf(const std::string& layout) {
  std::vector<uint32_t> positions;
  size_t start = 0;
  while (start < layout.size()) {
    size_t end = layout.find(',', start);
    if (end == std::string::npos) end = layout.size();
    positions.push_back(static_cast<uint32_t>(std::stoul(layout.substr(start, end - start))));
    start = end + 1;
  }
  return positions;
}

// The graph runs periods of a power of two frames, the largest that fits every stream's
// latency: asking for the one nearest the wish (1024 for 20 ms at 48 kHz) is what keeps 960
// from becoming 512, twice the wake-ups.
uint32_t GraphPeriod(uint32_t wished_frames) {
  uint32_t below = std::bit_floor(std::max<uint32_t>(wished_frames, 1));
  return wished_frames - below <= below * 2 - wished_frames ? below : below * 2;
}

// --- Probing: a loop of its own, iterated on the caller's thread up to a deadline.

struct Node {
  uint32_t id = 0;
  std::string name;
  std::string description;
  bool sink = false;
  std::vector<uint32_t> positions;
  bool formats_asked = false;
  pw_proxy* proxy = nullptr;
  spa_hook listener{};
};

struct Metadata {
  pw_proxy* proxy = nullptr;
  spa_hook listener{};
};

class Probe {
 public:
  Probe() {
    loop_ = pw_loop_new(nullptr);
    if (loop_ != nullptr) context_ = pw_context_new(loop_, ContextProperties(), 0);
    pw_log_set_level(SPA_LOG_LEVEL_NONE);
  }

  ~Probe() {
    for (auto& node : nodes_) {
      spa_hook_remove(&node->listener);
      pw_proxy_destroy(node->proxy);
    }
    for (Metadata* metadata : {&defaults_, &settings_}) {
      if (metadata->proxy == nullptr) continue;
      spa_hook_remove(&metadata->listener);
      pw_proxy_destroy(metadata->proxy);
    }
    if (registry_ != nullptr) {
      spa_hook_remove(&registry_listener_);
      pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    }
    if (core_ != nullptr) {
      spa_hook_remove(&core_listener_);
      pw_core_disconnect(core_);
    }
    if (context_ != nullptr) pw_context_destroy(context_);
    if (loop_ != nullptr) pw_loop_destroy(loop_);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  std::vector<CaptureDevice> Run(std::string& error) {
    if (context_ == nullptr) {
      error = "cannot make a PipeWire context";
      return {};
    }
    core_ = pw_context_connect(context_, nullptr, 0);
    if (core_ == nullptr) {
      error = ConnectFailure(errno);
      return {};
    }
    static const pw_core_events core_events = [] {
      pw_core_events events{};
      events.version = PW_VERSION_CORE_EVENTS;
      events.done = OnDone;
      events.error = OnError;
      return events;
    }();
    AddCoreListener(core_, &core_listener_, &core_events, this);
    registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
    static const pw_registry_events registry_events = [] {
      pw_registry_events events{};
      events.version = PW_VERSION_REGISTRY_EVENTS;
      events.global = OnGlobal;
      return events;
    }();
    AddRegistryListener(registry_, &registry_listener_, &registry_events, this);
    // The first round trip brings every global, which asks for their formats and the
    // metadata's keys; the second brings those.
    if (!RoundTrip(error) || !RoundTrip(error)) return {};
    return Devices(error);
  }

 private:
  bool RoundTrip(std::string& error) {
    synced_ = false;
    pending_ = Sync(core_, 0);
    LoopEnter(loop_);
    bool answered = WaitUntil(
        deadline_, [this] { return synced_ || !failure_.empty(); },
        [this](int left_ms) {
          if (LoopIterate(loop_, left_ms) >= 0 || errno == EINTR) return true;
          failure_ = "the PipeWire loop failed";
          return false;
        });
    if (!answered && failure_.empty()) failure_ = ServerNoAnswer();
    LoopLeave(loop_);
    error = failure_;
    return failure_.empty();
  }

  std::vector<CaptureDevice> Devices(std::string& error) {
    std::vector<CaptureDevice> devices;
    for (const auto& node : nodes_) {
      CaptureDevice device;
      device.api = Api::PipeWire;
      device.server_id = node->name;
      std::string description = node->description.empty() ? node->name : node->description;
      device.name = node->sink ? std::string(MonitorPrefix) + description : description;
      device.monitor = node->sink;
      device.rate_hz = rate_hz_;
      // The default source names a node: a source itself, or a sink whose monitor it means.
      device.is_default = node->name == default_source_;
      if (node->positions.size() > MonoChannels) {
        for (uint32_t position : node->positions)
          device.channel_names.push_back(PositionName(position));
        device.layout = LayoutOf(node->positions);
      }
      devices.push_back(std::move(device));
    }
    if (devices.empty()) error = "the server offers no capture device";
    return devices;
  }

  static void OnDone(void* data, uint32_t id, int seq) {
    auto* probe = static_cast<Probe*>(data);
    if (id == PW_ID_CORE && seq == probe->pending_) probe->synced_ = true;
  }

  static void OnError(void* data, uint32_t id, int, int res, const char* message) {
    auto* probe = static_cast<Probe*>(data);
    if (id != PW_ID_CORE) return;
    probe->failure_ = CoreErrorText(res, message);
  }

  static void OnGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t,
                       const spa_dict* props) {
    auto* probe = static_cast<Probe*>(data);
    std::string_view kind = type;
    if (kind == PW_TYPE_INTERFACE_Node) {
      std::string media_class = Lookup(props, PW_KEY_MEDIA_CLASS);
      bool sink = media_class == "Audio/Sink";
      if (!sink && !IsSourceClass(media_class)) return;
      auto node = std::make_unique<Node>();
      node->id = id;
      node->name = Lookup(props, PW_KEY_NODE_NAME);
      node->description = Lookup(props, PW_KEY_NODE_DESCRIPTION);
      node->sink = sink;
      node->proxy = static_cast<pw_proxy*>(
          pw_registry_bind(probe->registry_, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
      if (node->proxy == nullptr) return;
      static const pw_node_events node_events = [] {
        pw_node_events events{};
        events.version = PW_VERSION_NODE_EVENTS;
        events.param = OnParam;
        return events;
      }();
      AddNodeListener(reinterpret_cast<pw_node*>(node->proxy), &node->listener, &node_events,
                      node.get());
      EnumFormats(reinterpret_cast<pw_node*>(node->proxy));
      probe->nodes_.push_back(std::move(node));
    } else if (kind == PW_TYPE_INTERFACE_Metadata) {
      std::string name = Lookup(props, PW_KEY_METADATA_NAME);
      Metadata* metadata = name == "default"    ? &probe->defaults_
                           : name == "settings" ? &probe->settings_
                                                : nullptr;
      if (metadata == nullptr || metadata->proxy != nullptr) return;
      metadata->proxy = static_cast<pw_proxy*>(pw_registry_bind(
          probe->registry_, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
      if (metadata->proxy == nullptr) return;
      static const pw_metadata_events metadata_events = {.version = PW_VERSION_METADATA_EVENTS,
                                                         .property = OnProperty};
      AddMetadataListener(reinterpret_cast<pw_metadata*>(metadata->proxy), &metadata->listener,
                          &metadata_events, probe);
    }
  }

  // The first format a node offers says its channels.
  static void OnParam(void* data, int, uint32_t id, uint32_t, uint32_t, const spa_pod* param) {
    auto* node = static_cast<Node*>(data);
    if (id != SPA_PARAM_EnumFormat || node->formats_asked) return;
    node->formats_asked = true;
    ReadChannels(param, node->positions);
  }

  static int OnProperty(void* data, uint32_t subject, const char* key, const char*,
                        const char* value) {
    auto* probe = static_cast<Probe*>(data);
    if (subject != PW_ID_CORE || key == nullptr || value == nullptr) return 0;
    std::string_view name = key;
    if (name == "default.audio.source") {
      probe->default_source_ = JsonName(value);
    } else if (name == "clock.rate" || (name == "clock.force-rate" && std::atoi(value) > 0)) {
      if (int rate = std::atoi(value); rate > 0) probe->rate_hz_ = static_cast<uint32_t>(rate);
    }
    return 0;
  }

  pw_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  spa_hook core_listener_{};
  pw_registry* registry_ = nullptr;
  spa_hook registry_listener_{};
  std::vector<std::unique_ptr<Node>> nodes_;
  Metadata defaults_;
  Metadata settings_;
  std::string default_source_;
  uint32_t rate_hz_ = GraphRateHz;
  int pending_ = 0;
  bool synced_ = false;
  std::string failure_;
  Deadline deadline_ = Deadline::In(std::chrono::milliseconds(AnswerLimitMs));
};

}  // namespace

std::vector<CaptureDevice> ProbeInputs(std::string& error) {
  if (!LibraryLoaded()) {
    error = LibraryMissing;
    return {};
  }
  QuietStderr quiet;  // before the library's first word, which PIPEWIRE_DEBUG may ask for
  InitLibrary();
  Probe probe;
  return probe.Run(error);
}

// --- The stream: the loop's callbacks under its lock, the process callback on the data thread.

struct StreamLink {
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  spa_hook core_listener{};
  pw_stream* stream = nullptr;
  spa_hook stream_listener{};
  // The registry: a stream of a named device watches for its removal, one that follows the
  // default for the node the session manager links it to.
  pw_registry* registry = nullptr;
  spa_hook registry_listener{};
  std::string target;  // the named device's node
  uint32_t target_id = SPA_ID_INVALID;
  bool follows_default = false;
  // What the loop's thread knows of the graph: the nodes a capture can hear, as the device
  // list names them, and the links between nodes.
  struct HeardNode {
    uint32_t id;
    std::string name;
  };
  struct NodeLink {
    uint32_t id, from, to;
  };
  std::vector<HeardNode> nodes;
  std::vector<NodeLink> links;
  // The node the stream is linked from now, written on the loop's thread, read by the owner.
  HeardName heard;
  StreamCalls calls;
  uint32_t channels = MonoChannels;  // as the stream delivers them
  uint32_t pick = 0;                 // the channel heard, from 0, when there are more
  float picked[PickChunkFrames] = {};
  bool started = false;            // opened: from then on, trouble is a failure
  std::string error;               // why the opening failed, from the loop's thread
  uint32_t rate_hz = 0;            // as negotiated
  std::atomic<bool> quiet{false};  // closing or abandoned: nothing more is handed over
  std::atomic<bool> failed{false};
  std::atomic<uint32_t> period_frames{0};  // the first period's, from the data thread
};

namespace {

void Fail(StreamLink& link, const char* reason) {
  if (!link.started || link.quiet.load(std::memory_order_acquire)) return;
  if (link.failed.exchange(true)) return;
  link.calls.Failure(reason);
}

void OnCoreError(void* data, uint32_t id, int, int res, const char* message) {
  auto* link = static_cast<StreamLink*>(data);
  if (id != PW_ID_CORE) return;
  if (link->error.empty()) link->error = CoreErrorText(res, message);
  Fail(*link, "the PipeWire server went away");
  pw_thread_loop_signal(link->loop, false);
}

void OnStreamState(void* data, pw_stream_state, pw_stream_state state, const char* error) {
  auto* link = static_cast<StreamLink*>(data);
  if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
    if (link->error.empty()) link->error = error != nullptr ? error : "the server ended the stream";
    Fail(*link, "the server ended the stream");
  }
  pw_thread_loop_signal(link->loop, false);
}

void OnParamChanged(void* data, uint32_t id, const spa_pod* param) {
  auto* link = static_cast<StreamLink*>(data);
  if (id != SPA_PARAM_Format || param == nullptr) return;
  spa_audio_info_raw info{};
  if (spa_format_audio_raw_parse(param, &info) >= 0 && info.rate > 0) link->rate_hz = info.rate;
  pw_thread_loop_signal(link->loop, false);
}

// Mono as it comes, or the chosen channel of the node's frames.
void Deliver(StreamLink& link, const float* frames, uint32_t count) {
  DeliverChannel(link.calls, frames, count, link.channels, link.pick, link.picked);
}

// On the data thread, once a period.
void OnProcess(void* data) {
  auto* link = static_cast<StreamLink*>(data);
  pw_buffer* buffer = pw_stream_dequeue_buffer(link->stream);
  if (buffer == nullptr) return;
  const spa_data& plane = buffer->buffer->datas[0];
  if (plane.data != nullptr && plane.chunk != nullptr &&
      !link->quiet.load(std::memory_order_acquire)) {
    uint32_t offset = std::min(plane.chunk->offset, plane.maxsize);
    uint32_t size = std::min(plane.chunk->size, plane.maxsize - offset);
    auto count = static_cast<uint32_t>(size / (BytesPerSample * link->channels));
    // A chunk the graph marks corrupted is audio lost before the frames that follow.
    if ((plane.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) != 0) link->calls.Loss();
    if (count > 0) {
      if (link->period_frames.load(std::memory_order_relaxed) == 0)
        link->period_frames.store(count, std::memory_order_release);
      Deliver(*link,
              reinterpret_cast<const float*>(static_cast<const uint8_t*>(plane.data) + offset),
              count);
    }
  }
  pw_stream_queue_buffer(link->stream, buffer);
}

// On the loop's thread: the node a link feeds the stream from names what it hears; a moment
// with no link (the default being moved) keeps the last name.
void FindHeard(StreamLink& link) {
  if (!link.follows_default || link.stream == nullptr) return;
  uint32_t self = pw_stream_get_node_id(link.stream);
  if (self == SPA_ID_INVALID) return;
  for (const StreamLink::NodeLink& edge : link.links) {
    if (edge.to != self) continue;
    for (const StreamLink::HeardNode& node : link.nodes) {
      if (node.id != edge.from) continue;
      link.heard.Set(node.name);
      return;
    }
  }
}

uint32_t IdOf(const spa_dict* props, const char* key) {
  std::string value = Lookup(props, key);
  return value.empty() ? SPA_ID_INVALID
                       : static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
}

void OnGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t,
              const spa_dict* props) {
  auto* link = static_cast<StreamLink*>(data);
  std::string_view kind = type;
  if (kind == PW_TYPE_INTERFACE_Node && Lookup(props, PW_KEY_NODE_NAME) == link->target)
    link->target_id = id;
  if (!link->follows_default) return;
  if (kind == PW_TYPE_INTERFACE_Node) {
    std::string media_class = Lookup(props, PW_KEY_MEDIA_CLASS);
    bool sink = media_class == "Audio/Sink";
    if (!sink && !IsSourceClass(media_class)) return;
    std::string description = Lookup(props, PW_KEY_NODE_DESCRIPTION);
    if (description.empty()) description = Lookup(props, PW_KEY_NODE_NAME);
    link->nodes.push_back({id, sink ? std::string(MonitorPrefix) + description : description});
  } else if (kind == PW_TYPE_INTERFACE_Link) {
    link->links.push_back(
        {id, IdOf(props, PW_KEY_LINK_OUTPUT_NODE), IdOf(props, PW_KEY_LINK_INPUT_NODE)});
  } else {
    return;
  }
  FindHeard(*link);
}

void OnGlobalRemove(void* data, uint32_t id) {
  auto* link = static_cast<StreamLink*>(data);
  if (id == link->target_id) Fail(*link, "the device was removed");
  std::erase_if(link->nodes, [id](const StreamLink::HeardNode& node) { return node.id == id; });
  std::erase_if(link->links, [id](const StreamLink::NodeLink& edge) { return edge.id == id; });
}

const pw_stream_events StreamEvents = [] {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.state_changed = OnStreamState;
  events.param_changed = OnParamChanged;
  events.process = OnProcess;
  return events;
}();

// Undoes whatever of `link` exists, sending nothing the server must answer.
void TearDown(StreamLink* link) {
  link->quiet.store(true, std::memory_order_release);
  if (link->loop != nullptr) pw_thread_loop_lock(link->loop);
  if (link->stream != nullptr) {
    spa_hook_remove(&link->stream_listener);
    pw_stream_destroy(link->stream);
  }
  if (link->registry != nullptr) {
    spa_hook_remove(&link->registry_listener);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(link->registry));
  }
  if (link->core != nullptr) {
    spa_hook_remove(&link->core_listener);
    pw_core_disconnect(link->core);
  }
  if (link->loop != nullptr) {
    pw_thread_loop_unlock(link->loop);
    pw_thread_loop_stop(link->loop);
  }
  if (link->context != nullptr) pw_context_destroy(link->context);
  if (link->loop != nullptr) pw_thread_loop_destroy(link->loop);
  delete link;
}

// The stream's properties: a capture linked by the session manager to the default source, or
// to the named node (a sink's output for its monitor), at a latency of one period.
pw_properties* StreamProperties(const CaptureDevice& device, uint32_t period_frames,
                                uint32_t rate_hz) {
  pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
                                           "Capture", PW_KEY_MEDIA_ROLE, "Music", PW_KEY_APP_NAME,
                                           ClientName, PW_KEY_NODE_NAME, ClientName, nullptr);
  // The stream's own process, as a PulseAudio client's says it: what a mixer shows, and how
  // pipewire-pulse tells whose it is.
  pw_properties_setf(props, PW_KEY_APP_PROCESS_ID, "%d", static_cast<int>(getpid()));
  pw_properties_setf(props, PW_KEY_NODE_LATENCY, "%u/%u", period_frames, rate_hz);
  // Every channel mixed to mono is their mean, as the other back ends mix: never louder than
  // the loudest, where the converter's own downmix adds them at -3 dB.
  pw_properties_set(props, "channelmix.normalize", "true");
  // The default source is the session manager's to find, a sink's monitor included.
  if (device.follows_default) return props;
  pw_properties_set(props, PW_KEY_TARGET_OBJECT, device.server_id.c_str());
  if (device.monitor) pw_properties_set(props, PW_KEY_STREAM_CAPTURE_SINK, "true");
  // Never moved elsewhere when its node goes: that is the failure the owner hears.
  pw_properties_set(props, PW_KEY_NODE_DONT_RECONNECT, "true");
  return props;
}

// Under the loop's lock: connects the core and the stream, and waits, within the limit, for
// its first period or its end.
bool Connect(StreamLink& link, const CaptureDevice& device, uint32_t period_frames,
             std::string& error) {
  link.core = pw_context_connect(link.context, nullptr, 0);
  if (link.core == nullptr) {
    error = ConnectFailure(errno);
    return false;
  }
  static const pw_core_events core_events = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = OnCoreError;
    return events;
  }();
  AddCoreListener(link.core, &link.core_listener, &core_events, &link);
  link.follows_default = device.follows_default;
  if (!device.follows_default) link.target = device.server_id;
  link.registry = pw_core_get_registry(link.core, PW_VERSION_REGISTRY, 0);
  static const pw_registry_events registry_events = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = OnGlobal;
    events.global_remove = OnGlobalRemove;
    return events;
  }();
  AddRegistryListener(link.registry, &link.registry_listener, &registry_events, &link);
  // Every channel mixed to mono is the stream's own converter's; a chosen one comes from the
  // node's channels as the node has them, so that no remix blends its neighbours in.
  spa_audio_info_raw info{};
  info.format = SPA_AUDIO_FORMAT_F32;
  info.rate = device.rate_hz;
  info.channels = MonoChannels;
  info.position[0] = SPA_AUDIO_CHANNEL_MONO;
  if (device.channel != MixAllChannels) {
    std::vector<uint32_t> positions = PositionsOf(device.layout);
    if (positions.empty()) positions = {SPA_AUDIO_CHANNEL_MONO};
    if (device.channel > positions.size()) {
      error = NoSuchChannel(positions.size(), device.channel);
      return false;
    }
    info.channels = static_cast<uint32_t>(positions.size());
    std::copy(positions.begin(), positions.end(), info.position);
    if (std::count(positions.begin(), positions.end(), SPA_AUDIO_CHANNEL_UNKNOWN) > 0)
      info.flags |= SPA_AUDIO_FLAG_UNPOSITIONED;
    link.pick = device.channel - 1;
  }
  link.channels = info.channels;
  link.stream = pw_stream_new(link.core, ClientName,
                              StreamProperties(device, GraphPeriod(period_frames), device.rate_hz));
  if (link.stream == nullptr) {
    error = std::string("cannot make a PipeWire stream: ") + std::strerror(errno);
    return false;
  }
  pw_stream_add_listener(link.stream, &link.stream_listener, &StreamEvents, &link);
  uint8_t bytes[FormatBytes];
  spa_pod_builder builder{};
  spa_pod_builder_init(&builder, bytes, sizeof bytes);
  const spa_pod* params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
  auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT |
                                            PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
  if (int res = pw_stream_connect(link.stream, PW_DIRECTION_INPUT, PW_ID_ANY, flags, params, 1);
      res < 0) {
    error = std::strerror(-res);
    return false;
  }
  auto ended = [&] { return !link.error.empty(); };
  WaitUntil(
      Deadline::In(std::chrono::milliseconds(AnswerLimitMs)),
      [&] { return ended() || link.period_frames.load(std::memory_order_acquire) != 0; },
      [&](int left_ms) {
        timespec slice{};
        pw_thread_loop_get_time(link.loop, &slice,
                                std::min<int64_t>(left_ms, OpenPollMs) * NsPerMs);
        pw_thread_loop_timed_wait_full(link.loop, &slice);
        return true;
      });
  if (ended()) {
    error = link.error;
    return false;
  }
  FindHeard(link);  // links the registry told of before the stream knew its node
  // A stream the server made but has not linked yet (no source to link to, or a graph slow
  // to start) is open: its frames come when they come, and a long silence is the owner's to
  // judge. One the server never made means it did not answer.
  if (link.period_frames.load(std::memory_order_acquire) == 0 &&
      pw_stream_get_state(link.stream, nullptr) < PW_STREAM_STATE_PAUSED) {
    error = ServerNoAnswer();
    return false;
  }
  return true;
}

StreamLink* OpenLink(const CaptureDevice& device, uint32_t period_frames, const StreamCalls& calls,
                     StreamFormat& format, std::string& error) {
  QuietStderr quiet;
  InitLibrary();
  auto* link = new StreamLink;
  link->calls = calls;
  auto fail = [&](const char* why) -> StreamLink* {
    error = why;
    TearDown(link);
    return nullptr;
  };
  link->loop = pw_thread_loop_new("quorv-pipewire", nullptr);
  if (link->loop == nullptr) return fail("cannot make a PipeWire loop");
  link->context = pw_context_new(pw_thread_loop_get_loop(link->loop), ContextProperties(), 0);
  pw_log_set_level(SPA_LOG_LEVEL_NONE);
  if (link->context == nullptr) return fail("cannot make a PipeWire context");
  if (pw_thread_loop_start(link->loop) < 0) return fail("cannot start a PipeWire loop");
  pw_thread_loop_lock(link->loop);
  bool connected = Connect(*link, device, period_frames, error);
  if (connected) link->started = true;
  uint32_t rate = link->rate_hz != 0 ? link->rate_hz : device.rate_hz;
  pw_thread_loop_unlock(link->loop);
  if (!connected) {
    TearDown(link);
    return nullptr;
  }
  format.rate_hz = rate;
  uint32_t seen = link->period_frames.load(std::memory_order_acquire);
  format.period_frames = seen != 0 ? seen : GraphPeriod(period_frames);
  return link;
}

void AbandonLink(StreamLink* link) {
  link->quiet.store(true, std::memory_order_release);
}

}  // namespace

const StreamOps Stream = {
    .loaded = LibraryLoaded,
    .open = OpenAs<StreamLink, OpenLink>,
    .close = OnLink<StreamLink, TearDown>,
    .abandon = OnLink<StreamLink, AbandonLink>,
    .suspended = nullptr,
    .heard = HeardOn<StreamLink, &StreamLink::heard>,
};

}  // namespace host::audio::pipewire
