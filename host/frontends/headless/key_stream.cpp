#include "host/frontends/headless/key_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace host::frontends::headless {
namespace {

constexpr size_t ReadChunkBytes = 4096;
constexpr size_t BytesPerMiB = size_t{1} << 20;

// Follows the script as ParseKeyScript reads it, byte by byte, to tell when a byte no key
// can be has come: outside a bracketed name, anything but printable ASCII and a line break.
// Inside a name every byte waits for the name's end, where the parse names the whole name.
class StrayByteWatch {
 public:
  // Whether `bytes` hold such a byte.
  bool Finds(std::string_view bytes) {
    for (char c : bytes) {
      if (in_name_) {
        in_name_ = c != '>';
      } else if (c == '<') {
        in_name_ = true;
      } else if (!(c == '\n' || c == '\r' || (c >= ' ' && c <= '~'))) {
        return true;
      }
    }
    return false;
  }

 private:
  bool in_name_ = false;
};

std::string SizeText(size_t bytes) {
  if (bytes % BytesPerMiB == 0) return std::to_string(bytes / BytesPerMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

bool ReadKeyStream(int fd, std::vector<ScriptedKey>& keys, std::string& error, size_t max_bytes) {
  std::string text;
  StrayByteWatch watch;
  char chunk[ReadChunkBytes];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::string("cannot read the keys: ") + std::strerror(errno);
      return false;
    }
    if (got == 0) break;
    std::string_view bytes(chunk, static_cast<size_t>(got));
    if (text.size() + bytes.size() > max_bytes) {
      keys.clear();
      error = "more than " + SizeText(max_bytes) + " of keys";
      return false;
    }
    text.append(bytes);
    // Everything before the stray byte has come, so the parse finds the first error there.
    if (watch.Finds(bytes)) break;
  }
  return ParseKeyScript(text, keys, error);
}

}  // namespace host::frontends::headless
