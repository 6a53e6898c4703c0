// The keys of a headless run read from a descriptor (standard input that is not a terminal),
// as the run needs them: what has come is taken whenever the keys typed so far run out, and
// the run goes on while the rest has not come yet. The first byte that is no key is refused as
// soon as it is read, and an input that never ends (/dev/zero, `yes`) is refused at a bound,
// never held in memory whole. Knows the key script's syntax only through ParseKeyScript, whose
// reasons it gives.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "host/frontends/headless/key_script.h"

namespace host::frontends::headless {

// Far more keys than any run types; the most a run reads.
constexpr size_t MaxKeyStreamBytes = size_t{1} << 20;

class KeyStream {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Result {
    Keys,      // some keys were added
    Ended,     // the input ended, and every key it held is added
    TimedOut,  // nothing but part of a key came by the deadline
    Refused,   // a byte that is no key, too many keys, or a read that failed: see error()
  };

  explicit KeyStream(int fd, size_t max_bytes = MaxKeyStreamBytes);

  // Takes everything that has come and comes on without a pause, adding its keys to `keys`;
  // waits for more, until `deadline` at most, while that adds none and the input goes on.
  Result Read(std::vector<ScriptedKey>& keys, Clock::time_point deadline);

  bool ended() const { return ended_; }
  // The one-line reason of a refusal, as ParseKeyScript gives it.
  const std::string& error() const { return error_; }

 private:
  // Parses what has come up to where a key may still be cut (a name not closed yet), or all
  // of it once the input has ended.
  bool ParseWhatHasCome(std::vector<ScriptedKey>& keys);

  int fd_;
  size_t max_bytes_;
  size_t read_bytes_ = 0;
  std::string unparsed_;  // the bytes of a key still cut off
  bool ended_ = false;
  bool refused_ = false;
  std::string error_;
};

// Reads `fd` to its end and parses what it holds; false with a one-line reason (as
// ParseKeyScript gives it) at the first byte that is no key, read no further than the read
// that brought it, or once more than `max_bytes` have come, or when the read fails.
bool ReadKeyStream(int fd, std::vector<ScriptedKey>& keys, std::string& error,
                   size_t max_bytes = MaxKeyStreamBytes);

}  // namespace host::frontends::headless
