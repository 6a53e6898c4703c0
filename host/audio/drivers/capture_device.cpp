#include "host/audio/drivers/capture_device.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <set>

#include "host/quoted.h"
#include "host/utf8.h"

namespace host::audio {

const std::string& ServerNoAnswer() {
  constexpr uint32_t MsPerSecond = 1000;
  static const std::string text = "the server did not answer within " +
                                  std::to_string(ServerAnswerLimitMs / MsPerSecond) + " s";
  return text;
}
namespace {

constexpr char32_t LastAscii = 0x7F;

// A UTF-8 locale's case table whatever the process's own locale is (the terminal front end
// sets one, --list-inputs and the tests may not); null where the system has none.
locale_t Utf8Locale() {
  static locale_t locale = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (made == static_cast<locale_t>(0))
      made = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    return made;
  }();
  return locale;
}

char32_t Lower(char32_t point) {
  if (point <= LastAscii) return AsciiLower(point);
  locale_t locale = Utf8Locale();
  if (locale == static_cast<locale_t>(0)) return point;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(point), locale));
}

}  // namespace

std::string FoldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    char32_t point = 0;
    int length = Utf8CharacterAt(text.substr(at), point);
    if (length == 0) {
      // ASCII, or a byte that starts no character: it stands for itself.
      out += static_cast<char>(AsciiLower(static_cast<char32_t>(text[at++])));
      continue;
    }
    AppendUtf8(Lower(point), out);
    at += static_cast<size_t>(length);
  }
  return out;
}

std::optional<size_t> FindDevice(const std::vector<std::string>& names, std::string_view wanted,
                                 std::string& error) {
  auto exact = std::find(names.begin(), names.end(), wanted);
  if (exact != names.end()) return static_cast<size_t>(exact - names.begin());

  std::string part = FoldCase(wanted);
  std::vector<size_t> fitting;
  for (size_t i = 0; i < names.size(); ++i)
    if (FoldCase(names[i]).find(part) != std::string::npos) fitting.push_back(i);
  if (fitting.size() == 1) return fitting.front();

  if (fitting.empty()) {
    error = "no capture device is called " + Quoted(wanted) + " (see --list-inputs)";
  } else {
    error = Quoted(wanted) + " fits " + std::to_string(fitting.size()) + " capture devices:";
    for (size_t i : fitting) error += (i == fitting.front() ? " '" : ", '") + names[i] + "'";
  }
  return std::nullopt;
}

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number `digits` says, or 0 when it is above any channel there can be.
uint32_t ChannelNumber(std::string_view digits) {
  uint64_t number = 0;
  for (char c : digits) {
    number = number * 10 + static_cast<uint64_t>(c - '0');
    if (number > UINT32_MAX) return 0;
  }
  return static_cast<uint32_t>(number);
}

// Why "@text" is no channel of `device`, which has `count` channels (AnyChannelCount: as many
// as asked); the count comes before the device's name, which may be long.
std::string ChannelRefusal(std::string_view text, uint32_t count, const std::string& device) {
  std::string said =
      "channel " + Quoted(std::string(1, ChannelMark) + std::string(text)) + " does not exist: ";
  if (count == AnyChannelCount) return said + "channels count from 1 on '" + device + "'";
  std::string range = count == 1 ? "@1" : "@1 to @" + std::to_string(count);
  return said + std::to_string(count) + (count == 1 ? " channel (" : " channels (") + range +
         ") on '" + device + "'";
}

// The one device whose name `part` is, or is a part of; nullopt when none or several.
std::optional<size_t> OneDeviceFits(const std::vector<std::string>& names, std::string_view part) {
  std::string unused;
  return FindDevice(names, part, unused);
}

}  // namespace

uint32_t ChannelCount(const CaptureDevice& device) {
  if (!device.channel_names.empty()) return static_cast<uint32_t>(device.channel_names.size());
  return device.api == Api::Alsa ? AnyChannelCount : 1;
}

bool FitsNoDevice(const std::vector<std::string>& names, std::string_view wanted) {
  auto fits_none = [&names](std::string_view name) {
    if (std::find(names.begin(), names.end(), name) != names.end()) return false;
    std::string part = FoldCase(name);
    return std::none_of(names.begin(), names.end(), [&](const std::string& device) {
      return FoldCase(device).find(part) != std::string::npos;
    });
  };
  if (!fits_none(wanted)) return false;
  size_t mark = wanted.rfind(ChannelMark);
  if (mark == std::string_view::npos) return true;
  if (mark == 0) return false;  // no name before the mark: its own reason
  return fits_none(wanted.substr(0, mark));
}

bool NamesNoChannel(const std::vector<std::string>& names,
                    const std::vector<uint32_t>& channel_counts, std::string_view wanted,
                    std::string& error) {
  uint32_t channel = MixAllChannels;
  std::string reason;
  if (ChooseDevice(names, channel_counts, wanted, channel, reason)) return false;
  size_t mark = wanted.rfind(ChannelMark);
  if (mark == std::string_view::npos || mark == 0) return false;
  if (!OneDeviceFits(names, wanted.substr(0, mark))) return false;
  error = reason;
  return true;
}

std::string NoSuchChannel(size_t channels, uint32_t wanted) {
  return "it has " + std::to_string(channels) + (channels == 1 ? " channel" : " channels") +
         ", not " + std::to_string(wanted);
}

std::optional<size_t> ChooseDevice(const std::vector<std::string>& names,
                                   const std::vector<uint32_t>& channel_counts,
                                   std::string_view wanted, uint32_t& channel, std::string& error) {
  channel = MixAllChannels;
  auto exact = std::find(names.begin(), names.end(), wanted);
  if (exact != names.end()) return static_cast<size_t>(exact - names.begin());
  size_t mark = wanted.rfind(ChannelMark);
  if (mark == std::string_view::npos) return FindDevice(names, wanted, error);
  std::string_view name = wanted.substr(0, mark);
  std::string_view after = wanted.substr(mark + 1);
  std::optional<size_t> device = name.empty() ? std::nullopt : OneDeviceFits(names, name);
  uint32_t count = AnyChannelCount;
  if (device && *device < channel_counts.size()) count = channel_counts[*device];
  if (device && AllDigits(after)) {
    uint32_t number = ChannelNumber(after);
    if (number == 0 || (count != AnyChannelCount && number > count)) {
      error = ChannelRefusal(after, count, names[*device]);
      return std::nullopt;
    }
    channel = number;
    return device;
  }
  // An '@' that chooses no channel of a device may belong to a name ("Mic@Home").
  if (std::optional<size_t> whole = OneDeviceFits(names, wanted)) return whole;
  if (device) {
    error = ChannelRefusal(after, count, names[*device]);
    return std::nullopt;
  }
  if (name.empty()) {
    error = "device: needs the name of a capture device before '@' (see --list-inputs)";
    return std::nullopt;
  }
  // A name that fits nothing, or several: said of the name a number follows, else of the
  // whole.
  FindDevice(names, AllDigits(after) ? name : wanted, error);
  return std::nullopt;
}

void MakeNamesDistinct(std::vector<std::string>& names) {
  std::set<std::string> taken(names.begin(), names.end());
  std::set<std::string> used;
  for (std::string& name : names) {
    if (used.insert(name).second) continue;
    // A numbered name some device already has is skipped, so the result is distinct too.
    for (int n = 2;; ++n) {
      std::string numbered = name + " #" + std::to_string(n);
      if (taken.count(numbered) == 0 && used.insert(numbered).second) {
        name = numbered;
        break;
      }
    }
  }
}

}  // namespace host::audio
