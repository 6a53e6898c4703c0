#include "host/frontends/headless/key_stream.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace host::frontends::headless {
namespace {

constexpr size_t ReadChunkBytes = 4096;
constexpr size_t BytesPerMiB = size_t{1} << 20;
constexpr char NameOpen = '<';
constexpr char NameClose = '>';
// An input that has sent nothing for this long has paused: what it sent so far is taken. Long
// enough for a writer that is on its way (a loaded machine's scheduler).
constexpr auto FlowPause = std::chrono::milliseconds(100);

std::string SizeText(size_t bytes) {
  if (bytes % BytesPerMiB == 0) return std::to_string(bytes / BytesPerMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// Whether a key can be read from `fd` without blocking, or until `deadline`: 1 ready, 0 not,
// -1 a failure (errno).
int WaitReadable(int fd, KeyStream::Clock::time_point deadline) {
  for (;;) {
    auto left = deadline - KeyStream::Clock::now();
    int timeout_ms = static_cast<int>(
        std::clamp<long long>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 0, 1000));
    pollfd ready{fd, POLLIN, 0};
    int got = poll(&ready, 1, timeout_ms);
    if (got < 0 && errno == EINTR) continue;
    if (got != 0) return got > 0 ? 1 : -1;
    if (KeyStream::Clock::now() >= deadline) return 0;
  }
}

// Where a byte no key can be is, outside a bracketed name (anything but printable ASCII and a
// line break), from `in_name` on; npos for none. Inside a name every byte waits for the name's
// end, where the parse names the whole name.
size_t StrayByte(std::string_view bytes) {
  bool in_name = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (in_name) {
      in_name = c != NameClose;
    } else if (c == NameOpen) {
      in_name = true;
    } else if (!(c == '\n' || c == '\r' || (c >= ' ' && c <= '~'))) {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

KeyStream::KeyStream(int fd, size_t max_bytes) : fd_(fd), max_bytes_(max_bytes) {}

bool KeyStream::ParseWhatHasCome(std::vector<ScriptedKey>& keys) {
  size_t cut = unparsed_.size();
  if (!ended_) {
    // A name not closed yet may be closed by what comes next.
    size_t open = unparsed_.rfind(NameOpen);
    if (open != std::string::npos && unparsed_.find(NameClose, open) == std::string::npos)
      cut = open;
  }
  // Everything before a stray byte has come, so the parse finds the first error there.
  if (StrayByte(unparsed_) != std::string::npos) cut = unparsed_.size();
  std::vector<ScriptedKey> parsed;
  size_t first_position = read_bytes_ - unparsed_.size() + 1;
  if (!ParseKeyScript(std::string_view(unparsed_).substr(0, cut), parsed, error_, first_position)) {
    refused_ = true;
    return false;
  }
  keys.insert(keys.end(), parsed.begin(), parsed.end());
  unparsed_.erase(0, cut);
  return true;
}

KeyStream::Result KeyStream::Read(std::vector<ScriptedKey>& keys, Clock::time_point deadline) {
  if (refused_) return Result::Refused;
  if (ended_) return Result::Ended;
  size_t had = keys.size();
  char chunk[ReadChunkBytes];
  for (;;) {
    // What is coming is taken until the input pauses, the deadline notwithstanding (a pause
    // is short); a longer wait only while no key has come of it. An input that never pauses
    // (`yes`) reaches the bound at once.
    Clock::time_point until = keys.size() > had ? Clock::now() + FlowPause : deadline;
    int ready = WaitReadable(fd_, until);
    if (ready == 0) return keys.size() > had ? Result::Keys : Result::TimedOut;
    ssize_t got = ready > 0 ? read(fd_, chunk, sizeof chunk) : -1;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error_ = std::string("cannot read the keys: ") + std::strerror(errno);
      refused_ = true;
      return Result::Refused;
    }
    if (got == 0) {
      ended_ = true;
      return ParseWhatHasCome(keys) ? Result::Ended : Result::Refused;
    }
    if (read_bytes_ + static_cast<size_t>(got) > max_bytes_) {
      error_ = "more than " + SizeText(max_bytes_) + " of keys";
      refused_ = true;
      return Result::Refused;
    }
    read_bytes_ += static_cast<size_t>(got);
    unparsed_.append(chunk, static_cast<size_t>(got));
    if (!ParseWhatHasCome(keys)) return Result::Refused;
  }
}

bool ReadKeyStream(int fd, std::vector<ScriptedKey>& keys, std::string& error, size_t max_bytes) {
  keys.clear();
  KeyStream stream(fd, max_bytes);
  for (;;) {
    KeyStream::Result result = stream.Read(keys, KeyStream::Clock::time_point::max());
    if (result == KeyStream::Result::Ended) return true;
    if (result == KeyStream::Result::Refused) {
      keys.clear();
      error = stream.error();
      return false;
    }
  }
}

}  // namespace host::frontends::headless
