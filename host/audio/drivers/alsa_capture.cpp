#include "host/audio/drivers/alsa_capture.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "host/audio/drivers/alsa_library.h"
#if QUORV_WITH_JACK
#include "host/audio/drivers/jack_capture.h"
#endif
#include "host/audio/drivers/quiet_stderr.h"
#include "host/audio/wakeup.h"

namespace host::audio::alsa {
namespace {

constexpr const char* DefaultDevice = "default";
constexpr const char* DiscardDevice = "null";  // captures silence: nothing to tune from
constexpr const char* CaptureHint = "Input";
constexpr uint32_t WantedRateHz = 48000;
// A device that takes a range of channel counts wider than this is a plugin that makes up
// whatever count it is asked for (the pulse plugin takes 1 to 32): it has no channels of its
// own to list. A card's own device takes one count, or mono and stereo.
constexpr unsigned int MaxListedRange = 8;
// More periods than the minimum keep the device from overrunning when the thread is late; a
// capture hands each period over as it completes, so they add no delay.
constexpr snd_pcm_uframes_t BufferPeriods = 4;
// How long the thread's poll waits before it looks whether it should stop.
constexpr int PollTimeoutMs = 100;
constexpr float S16Scale = 1.0f / 32768.0f;
constexpr float S32Scale = 1.0f / 2147483648.0f;

// The formats asked for, in order: the one the card hears in, without conversion, first.
constexpr snd_pcm_format_t Formats[] = {SND_PCM_FORMAT_FLOAT_LE, SND_PCM_FORMAT_S32_LE,
                                        SND_PCM_FORMAT_S16_LE};

// A hint's field, freed as alsa-lib wants it freed.
std::string HintField(const void* hint, const char* field, bool& present) {
  char* value = snd_device_name_get_hint(hint, field);
  present = value != nullptr;
  std::string text = present ? value : "";
  std::free(value);
  return text;
}

struct HwParams {
  snd_pcm_hw_params_t* params = nullptr;
  HwParams() { snd_pcm_hw_params_malloc(&params); }
  ~HwParams() { snd_pcm_hw_params_free(params); }
  HwParams(const HwParams&) = delete;
  HwParams& operator=(const HwParams&) = delete;
};

// A device of the jack plugin, which opens and closes a JACK client of its own.
bool SpeaksJack(const std::string& name) {
  snd_config_t* top = nullptr;
  if (snd_config_update_ref(&top) < 0) return false;
  bool jack = false;
  snd_config_t* definition = nullptr;
  if (snd_config_search_definition(top, "pcm", name.c_str(), &definition) >= 0) {
    snd_config_t* type = nullptr;
    const char* id = nullptr;
    jack = snd_config_search(definition, "type", &type) >= 0 &&
           snd_config_get_string(type, &id) >= 0 && std::strcmp(id, "jack") == 0;
    snd_config_delete(definition);
  }
  snd_config_unref(top);
  return jack;
}

// Held while a jack plugin's device opens or closes; nothing for any other device, nor where
// the JACK driver is left out (the plugin's client is then the process's only one).
std::unique_lock<std::mutex> JackClientTurn(bool jack) {
#if QUORV_WITH_JACK
  if (jack) return std::unique_lock<std::mutex>(jack::ClientLock());
#endif
  (void)jack;
  return std::unique_lock<std::mutex>();
}

// What a device offers: its own rate nearest the wanted one, its channels.
bool Query(const std::string& name, uint32_t& rate_hz, unsigned int& channels_min,
           unsigned int& channels_max) {
  std::unique_lock<std::mutex> turn = JackClientTurn(SpeaksJack(name));
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0) return false;
  HwParams hw;
  bool ok = hw.params != nullptr && snd_pcm_hw_params_any(pcm, hw.params) >= 0;
  if (ok) {
    snd_pcm_hw_params_set_rate_resample(pcm, hw.params, 0);
    unsigned int rate = WantedRateHz;
    ok = snd_pcm_hw_params_set_rate_near(pcm, hw.params, &rate, nullptr) >= 0 &&
         snd_pcm_hw_params_get_channels_min(hw.params, &channels_min) >= 0 &&
         snd_pcm_hw_params_get_channels_max(hw.params, &channels_max) >= 0;
    rate_hz = rate;
  }
  snd_pcm_close(pcm);
  return ok;
}

}  // namespace

std::vector<CaptureDevice> ProbeInputs(std::string& error) {
  if (!LibraryLoaded()) {
    error = LibraryMissing;
    return {};
  }
  QuietStderr quiet;
  std::vector<CaptureDevice> devices;
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0 || hints == nullptr) {
    error = "no card with a capture device";
    return devices;
  }
  for (void** hint = hints; *hint != nullptr; ++hint) {
    bool has_name = false;
    bool has_direction = false;
    std::string name = HintField(*hint, "NAME", has_name);
    std::string direction = HintField(*hint, "IOID", has_direction);
    if (!has_name || name == DiscardDevice) continue;
    if (has_direction && direction != CaptureHint) continue;
    CaptureDevice device;
    unsigned int fewest = 0;
    unsigned int channels = 0;
    if (!Query(name, device.rate_hz, fewest, channels)) continue;
    device.api = Api::Alsa;
    device.name = name;
    device.server_id = name;
    device.is_default = name == DefaultDevice;
    if (channels > MonoChannels && (channels == fewest || channels <= MaxListedRange))
      for (unsigned int c = 1; c <= channels; ++c)
        device.channel_names.push_back("channel " + std::to_string(c));
    devices.push_back(std::move(device));
  }
  snd_device_name_free_hint(hints);
  if (devices.empty()) error = "no card with a capture device";
  return devices;
}

struct StreamLink {
  snd_pcm_t* pcm = nullptr;
  bool jack = false;  // a jack plugin's device: opened and closed in libjack's turn
  snd_pcm_format_t format = SND_PCM_FORMAT_FLOAT_LE;
  unsigned int channels = MonoChannels;
  uint32_t channel = MixAllChannels;
  snd_pcm_uframes_t period_frames = 0;
  std::vector<unsigned char> raw;  // one period as the device gives it
  std::vector<float> mono;         // the same, mono
  StreamCalls calls;
  int stop_fd = -1;
  std::atomic<bool> stop{false};
  std::thread thread;
};

namespace {

float LevelAt(const StreamLink& link, size_t sample) {
  switch (link.format) {
    case SND_PCM_FORMAT_S16_LE: {
      int16_t value;
      std::memcpy(&value, link.raw.data() + sample * sizeof value, sizeof value);
      return static_cast<float>(value) * S16Scale;
    }
    case SND_PCM_FORMAT_S32_LE: {
      int32_t value;
      std::memcpy(&value, link.raw.data() + sample * sizeof value, sizeof value);
      return static_cast<float>(value) * S32Scale;
    }
    default: {
      float value;
      std::memcpy(&value, link.raw.data() + sample * sizeof value, sizeof value);
      return value;
    }
  }
}

// `frames` frames of link.raw handed over mono: the chosen channel, or the mean of them all.
void Deliver(StreamLink& link, uint32_t frames) {
  uint32_t pick = link.channel == MixAllChannels ? MixEveryChannel : link.channel - 1;
  DeliverMono(
      link.calls, frames, link.channels, pick,
      [&link](uint32_t frame, uint32_t channel) {
        return LevelAt(link, size_t{frame} * link.channels + channel);
      },
      link.mono.data(), static_cast<uint32_t>(link.mono.size()));
}

// The stream's own thread: waits for a period (or the stop), reads it, hands it over. An
// overrun (the thread was late) loses audio, as a late period does, and the capture goes on;
// any other error ends the stream.
void Run(StreamLink* link) {
  int count = snd_pcm_poll_descriptors_count(link->pcm);
  std::vector<pollfd> fds(static_cast<size_t>(std::max(count, 0)) + 1);
  count = snd_pcm_poll_descriptors(link->pcm, fds.data(), static_cast<unsigned int>(count));
  fds[static_cast<size_t>(count)] = {link->stop_fd, POLLIN, 0};
  auto fail = [&](int code) { link->calls.Failure(snd_strerror(code)); };
  while (!link->stop.load(std::memory_order_acquire)) {
    int ready = poll(fds.data(), static_cast<nfds_t>(count) + 1, PollTimeoutMs);
    if (link->stop.load(std::memory_order_acquire)) return;
    if (ready < 0 && errno != EINTR) return fail(-errno);
    if (ready <= 0) continue;
    unsigned short events = 0;
    snd_pcm_poll_descriptors_revents(link->pcm, fds.data(), static_cast<unsigned int>(count),
                                     &events);
    if ((events & (POLLIN | POLLERR)) == 0) continue;
    snd_pcm_sframes_t got = snd_pcm_readi(link->pcm, link->raw.data(), link->period_frames);
    if (got == -EAGAIN) continue;
    if (got == -EPIPE) {  // an overrun: the frames the device had no room for are lost
      link->calls.Loss();
      if (int code = snd_pcm_prepare(link->pcm); code < 0) return fail(code);
      if (int code = snd_pcm_start(link->pcm); code < 0) return fail(code);
      continue;
    }
    if (got < 0) return fail(static_cast<int>(got));
    Deliver(*link, static_cast<uint32_t>(got));
  }
}

// Sets up link->pcm's hardware for a capture of `device`; false with the reason.
bool Configure(StreamLink& link, const CaptureDevice& device, uint32_t period_frames,
               uint32_t& rate_hz, std::string& error) {
  HwParams hw;
  snd_pcm_t* pcm = link.pcm;
  if (hw.params == nullptr || snd_pcm_hw_params_any(pcm, hw.params) < 0 ||
      snd_pcm_hw_params_set_access(pcm, hw.params, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) {
    error = "it takes no interleaved capture";
    return false;
  }
  snd_pcm_hw_params_set_rate_resample(pcm, hw.params, 0);
  auto format = std::find_if(std::begin(Formats), std::end(Formats), [&](snd_pcm_format_t f) {
    return snd_pcm_hw_params_test_format(pcm, hw.params, f) == 0;
  });
  if (format == std::end(Formats) || snd_pcm_hw_params_set_format(pcm, hw.params, *format) < 0) {
    error = "it offers no sample format this program reads";
    return false;
  }
  link.format = *format;
  unsigned int channels = device.channel == MixAllChannels ? MonoChannels : device.channel;
  if (snd_pcm_hw_params_set_channels_near(pcm, hw.params, &channels) < 0 ||
      (device.channel != MixAllChannels && channels < device.channel)) {
    unsigned int most = 0;
    snd_pcm_hw_params_get_channels_max(hw.params, &most);
    error = NoSuchChannel(most, device.channel);
    return false;
  }
  link.channels = channels;
  unsigned int rate = device.rate_hz != 0 ? device.rate_hz : WantedRateHz;
  snd_pcm_uframes_t period = period_frames;
  snd_pcm_uframes_t buffer = period_frames * BufferPeriods;
  if (snd_pcm_hw_params_set_rate_near(pcm, hw.params, &rate, nullptr) < 0 ||
      snd_pcm_hw_params_set_period_size_near(pcm, hw.params, &period, nullptr) < 0 ||
      snd_pcm_hw_params_set_buffer_size_near(pcm, hw.params, &buffer) < 0) {
    error = "it takes no rate or period near what was asked";
    return false;
  }
  if (int code = snd_pcm_hw_params(pcm, hw.params); code < 0) {
    error = snd_strerror(code);
    return false;
  }
  snd_pcm_hw_params_get_period_size(hw.params, &period, nullptr);
  snd_pcm_hw_params_get_rate(hw.params, &rate, nullptr);
  link.period_frames = period;
  rate_hz = rate;
  return true;
}

// Tells the thread to stop and wakes its poll.
void Stop(StreamLink& link) {
  link.stop.store(true, std::memory_order_release);
  Wake(link.stop_fd);
}

void CloseLink(StreamLink* link) {
  Stop(*link);
  if (link->thread.joinable()) link->thread.join();
  if (link->pcm != nullptr) {
    QuietStderr quiet;
    std::unique_lock<std::mutex> turn = JackClientTurn(link->jack);
    snd_pcm_close(link->pcm);
  }
  if (link->stop_fd >= 0) close(link->stop_fd);
  delete link;
}

StreamLink* OpenLink(const CaptureDevice& device, uint32_t period_frames, const StreamCalls& calls,
                     StreamFormat& format, std::string& error) {
  QuietStderr quiet;
  auto* link = new StreamLink;
  link->calls = calls;
  link->channel = device.channel;
  auto fail = [&](const std::string& why) -> StreamLink* {
    error = why;
    CloseLink(link);
    return nullptr;
  };
  link->stop_fd = OpenWakeup();
  if (link->stop_fd < 0) return fail("no event descriptor to stop it with");
  link->jack = SpeaksJack(device.server_id);
  std::unique_lock<std::mutex> turn = JackClientTurn(link->jack);
  int opened =
      snd_pcm_open(&link->pcm, device.server_id.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
  turn = {};
  if (opened < 0) {
    link->pcm = nullptr;
    return fail(snd_strerror(opened));
  }
  uint32_t rate = 0;
  std::string why;
  if (!Configure(*link, device, period_frames, rate, why)) return fail(why);
  link->raw.resize(link->period_frames * link->channels *
                   static_cast<size_t>(snd_pcm_format_physical_width(link->format) / 8));
  link->mono.resize(link->period_frames);
  if (int code = snd_pcm_start(link->pcm); code < 0) return fail(snd_strerror(code));
  try {
    link->thread = std::thread(Run, link);
  } catch (const std::system_error&) {
    return fail("no thread to read it on");
  }
  format.rate_hz = rate;
  format.period_frames = static_cast<uint32_t>(link->period_frames);
  return link;
}

void AbandonLink(StreamLink* link) {
  Stop(*link);
  if (link->thread.joinable()) link->thread.detach();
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

}  // namespace host::audio::alsa
