#include "host/audio/drivers/jack_reason.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "host/audio/drivers/audio_library.h"

namespace host::audio::jack {

const char* FailureReason(jack_status_t status, bool server_installed) {
  if (!server_installed) return LibraryMissing;
  if (status & JackServerFailed) return NoServerRunning;
  return "the server refused a client";
}

bool OnSearchPath(const std::string& program, const std::string& search_path) {
  size_t start = 0;
  while (start <= search_path.size()) {
    size_t end = search_path.find(':', start);
    if (end == std::string::npos) end = search_path.size();
    std::string folder = search_path.substr(start, end - start);
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

namespace {

// The system's default path, where PATH is unset.
std::string DefaultSearchPath() {
  size_t length = confstr(_CS_PATH, nullptr, 0);
  std::string fallback(length, '\0');
  if (length > 0) confstr(_CS_PATH, fallback.data(), length);
  fallback.resize(fallback.empty() ? 0 : length - 1);
  return fallback;
}

}  // namespace

bool ServerInstalled() {
  // Every probe of JACK asks, and a search stats each folder of PATH: the answer is kept for
  // the PATH it was found on, and found again only when the process changes its PATH.
  static std::mutex lock;
  static std::optional<std::string> searched;  // the PATH searched last; "" is an empty one
  static bool found = false;
  const char* path = std::getenv("PATH");
  std::string search_path = path != nullptr ? path : DefaultSearchPath();
  std::lock_guard<std::mutex> hold(lock);
  if (searched != search_path) {
    found = OnSearchPath("jackd", search_path);
    searched = std::move(search_path);
  }
  return found;
}

}  // namespace host::audio::jack
