// A capture device as every API's wrapper reports it (libpipewire's, libpulse's, libjack's,
// alsa-lib's), what a stream's thread hands back, and choosing a device by the name a person
// typed: an exact name first, else a part of a name (any case, beyond ASCII too) that only one
// device has, and after an '@' one of its channels; the names of a list are made distinct so
// that every device can be chosen. Opens nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::audio {

enum class Api { PipeWire, Pulse, Jack, Alsa };

constexpr uint32_t MixAllChannels = 0;
constexpr char ChannelMark = '@';  // "device:NAME@2" hears the device's second channel only

constexpr const char* ApiName(Api api) {
  return api == Api::PipeWire ? "pipewire"
         : api == Api::Pulse  ? "pulse"
         : api == Api::Jack   ? "jack"
                              : "alsa";
}

struct CaptureDevice {
  Api api = Api::Pulse;
  std::string name;       // as a mixer shows it (PulseAudio: the source's description)
  std::string server_id;  // the server's own name for it, to open it by (PulseAudio's source)
  bool monitor = false;   // PipeWire: a sink's output, which server_id names the sink of
  bool is_default = false;
  uint32_t rate_hz = 0;  // the rate a capture of it runs at: the device's own
  // What a person may choose from, in the device's order (JACK: its ports); empty when the
  // device does not say (an ALSA plugin takes any count).
  std::vector<std::string> channel_names;
  std::string layout;  // the server's own channel map, to open the channels as they are
  uint32_t channel = MixAllChannels;  // the one to hear, from 1; else every one mixed to mono
  // Opened as the system's default: a server that knows a default connects the stream to
  // whatever its default is, and moves it when the default changes.
  bool follows_default = false;
};

// Called on a stream's own thread, which must not wait for anything: frames that arrived
// (mono), and once, the stream failed and stops (`reason` is gone after the call).
using FramesFn = void (*)(const float* frames, uint32_t count, void* user);
using FailureFn = void (*)(const char* reason, void* user);
// The library said audio was lost before the frames it hands over next (a hole, an overrun).
using LossFn = void (*)(void* user);

// How long a sound server may take to answer one step (connect, list, open).
constexpr uint32_t ServerAnswerLimitMs = 1000;

// How every back end says that its server is there but did not answer within its limit
// ("the server did not answer within 1 s"): such a server is asked again later, not passed
// over for the next API, whose default may well lead back into it (ALSA's pulse plugin).
constexpr std::string_view NoAnswerWords = "did not answer";
inline bool IsNoAnswer(std::string_view reason) {
  return reason.find(NoAnswerWords) != std::string_view::npos;
}
// What a server that did not answer within ServerAnswerLimitMs says.
const std::string& ServerNoAnswer();

// The index in `names` of the device `wanted` chooses; nullopt with a one-line reason when
// no device or more than one fits.
std::optional<size_t> FindDevice(const std::vector<std::string>& names, std::string_view wanted,
                                 std::string& error);

// How many channels `device` has, as an '@' may choose from: its listed channels, one for a
// server's mono source (which lists none), and AnyChannelCount for an ALSA device that lists
// none (a plugin opened with as many as asked).
constexpr uint32_t AnyChannelCount = 0;
uint32_t ChannelCount(const CaptureDevice& device);

// The device and channel `wanted` chooses, `channel_counts` saying how many channels each of
// `names` has (ChannelCount; a list shorter than `names` leaves the rest at AnyChannelCount):
// - a whole name as it stands;
// - "NAME@N", NAME fitting one device (FindDevice) and N a number: channel N, which must be
//   one of 1 to the device's count;
// - else the whole of `wanted` as a part of one device's name ("Mic@Home"), every channel;
// - else "NAME@TEXT", NAME fitting one device and TEXT no number ("@x", "@-1", "@"): refused,
//   with the device's count.
// nullopt with a one-line reason.
std::optional<size_t> ChooseDevice(const std::vector<std::string>& names,
                                   const std::vector<uint32_t>& channel_counts,
                                   std::string_view wanted, uint32_t& channel, std::string& error);

// Whether `wanted` fits no device of `names` at all: neither a whole name nor a part of one,
// nor its NAME before the last '@' (the refusal ChooseDevice words "no capture device is
// called"). False for a name that fits, fits several, or has no name before its '@'.
bool FitsNoDevice(const std::vector<std::string>& names, std::string_view wanted);

// Whether `wanted` names one device of `names` and, after its last '@', no channel of it
// (ChooseDevice's refusal with the device's count, which it then leaves in `error`).
bool NamesNoChannel(const std::vector<std::string>& names,
                    const std::vector<uint32_t>& channel_counts, std::string_view wanted,
                    std::string& error);

// Why channel `wanted` cannot be opened on a device of `channels`: "it has 2 channels, not 3".
std::string NoSuchChannel(size_t channels, uint32_t wanted);

// The fold FindDevice matches parts with: lower case for every letter a UTF-8 locale knows
// (Ü as ü), the bytes of a text that is not UTF-8 as they are.
std::string FoldCase(std::string_view text);

// Equal names get " #2", " #3", ... in list order (two microphones of one make).
void MakeNamesDistinct(std::vector<std::string>& names);

}  // namespace host::audio
