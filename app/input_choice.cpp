#include "app/input_choice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include "host/audio/drivers/quiet_stderr.h"
#include "host/audio/file_input.h"
#include "host/audio/live/live_input.h"
#include "host/audio/tone_input.h"
#include "host/quoted.h"

namespace app {
namespace {

namespace file = host::audio::file;
namespace live = host::audio::live;
namespace tone = host::audio::tone;
namespace wiring = board::wiring;
using host::Quoted;

constexpr std::string_view DefaultName = "default";
constexpr std::string_view NoneName = "none";
constexpr std::string_view DevicePrefix = "device:";
constexpr std::string_view TonePrefix = "tone:";

// The source the card hears, chosen once from the command line; none for no card.
std::unique_ptr<host::audio::InputSource> Source;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// "mic:1" looks like a kind this program does not know, not like a file name, unless such a
// file exists.
bool LooksLikeUnknownKind(std::string_view text, std::string& kind) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (char c : text.substr(0, colon))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  struct stat st {};
  if (stat(std::string(text).c_str(), &st) == 0) return false;
  kind = std::string(text.substr(0, colon));
  return true;
}

bool ParseHz(std::string_view text, double& hz) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, hz);
  return ec == std::errc() && ptr == end && hz == hz;
}

}  // namespace

bool ParseInputChoice(std::string_view text, InputChoice& choice, std::string& error) {
  choice = InputChoice{};
  std::string kind;
  if (text.empty()) {
    error = "--input needs a source: default, device:NAME, tone:HZ, none or a file";
  } else if (text == DefaultName) {
    choice.kind = InputKind::Live;
  } else if (text == NoneName) {
    choice.kind = InputKind::None;
  } else if (StartsWith(text, DevicePrefix)) {
    choice.kind = InputKind::Live;
    choice.device = std::string(text.substr(DevicePrefix.size()));
    if (choice.device.empty())
      error = "device: needs the name of a capture device (see --list-inputs)";
  } else if (StartsWith(text, TonePrefix)) {
    choice.kind = InputKind::Tone;
    std::string_view number = text.substr(TonePrefix.size());
    if (!ParseHz(number, choice.tone_hz) || choice.tone_hz < tone::LowestHz ||
        choice.tone_hz > tone::HighestHz)
      error = "tone frequency " + Quoted(number) + " is not a number of Hz from 20 to 2000";
  } else if (LooksLikeUnknownKind(text, kind)) {
    error = "unknown input kind " + Quoted(kind) +
            " (use default, device:NAME, tone:HZ, none or a file)";
  } else {
    choice.kind = InputKind::File;
    choice.path = std::string(text);
  }
  return error.empty();
}

bool PrepareInput(const InputChoice& choice, std::string& error) {
  Source.reset();
  switch (choice.kind) {
    case InputKind::Live:
      // A name that fits none of the devices the sound systems offer, or a channel the device
      // it names does not have, is a mistake to say before the screen starts, as a missing
      // file is; one a silent server may yet offer is looked for at each session.
      if (!choice.device.empty() && live::DeviceRefused(choice.device, error)) {
        host::audio::RestoreStderr();  // for the line that says so
        return false;
      }
      Source = std::make_unique<live::LiveInput>(choice.device);
      return true;
    case InputKind::Tone:
      Source = std::make_unique<tone::ToneInput>(choice.tone_hz);
      return true;
    case InputKind::None:
      return true;
    case InputKind::File: {
      auto refuse = [&](const std::string& why) {
        error = "cannot read audio file " + Quoted(choice.path) + ": " + why;
        return false;
      };
      // Looked at through the descriptor it opened, as FileInput opens it: without O_NONBLOCK
      // the open of a named pipe nobody writes to waits for ever, and a pipe swapped in
      // between a look at the path and the open would be opened all the same. A pipe or a
      // device cannot be heard from its start again at each session either.
      int fd = open(choice.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      if (fd < 0) return refuse(std::strerror(errno));
      struct stat st {};
      int looked = fstat(fd, &st);
      int look_error = errno;
      close(fd);
      if (looked != 0) return refuse(std::strerror(look_error));
      if (S_ISDIR(st.st_mode)) return refuse("it is a directory");
      if (!S_ISREG(st.st_mode)) return refuse("it is not a regular file");
      auto file = std::make_unique<file::FileInput>();
      if (!file->Open(choice.path, error)) return false;
      Source = std::move(file);
      return true;
    }
  }
  return true;
}

wiring::SoundCardFitting FittingFor(uint16_t base_port) {
  wiring::SoundCardFitting fitting;
  fitting.base_port = base_port;
  fitting.fitted = Source != nullptr;
  if (Source) fitting.input = Source->Jack();
  return fitting;
}

std::string InputProblem() {
  return Source ? Source->Problem() : std::string();
}

host::pacing::TimeBase* InputTimeBase() {
  return Source ? Source->Pacing() : nullptr;
}

std::function<std::string()> InputStatus() {
  return Source ? Source->Status() : nullptr;
}

std::function<std::optional<int>()> InputLevel() {
  return Source ? Source->Level() : nullptr;
}

void CloseInput() {
  if (Source) Source->Close();
}

}  // namespace app
