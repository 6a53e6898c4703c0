#include "platform/audio/capture_device.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/quoted.h"

namespace platform::audio {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<size_t> FindDevice(const std::vector<std::string>& names, std::string_view wanted,
                                 std::string& error) {
  auto exact = std::find(names.begin(), names.end(), wanted);
  if (exact != names.end()) return static_cast<size_t>(exact - names.begin());

  std::string part = Lower(wanted);
  std::vector<size_t> fitting;
  for (size_t i = 0; i < names.size(); ++i)
    if (Lower(names[i]).find(part) != std::string::npos) fitting.push_back(i);
  if (fitting.size() == 1) return fitting.front();

  if (fitting.empty()) {
    error = "no capture device is called " + Quoted(wanted) + " (see --list-inputs)";
  } else {
    error = Quoted(wanted) + " fits " + std::to_string(fitting.size()) + " capture devices:";
    for (size_t i : fitting) error += (i == fitting.front() ? " '" : ", '") + names[i] + "'";
  }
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

}  // namespace platform::audio
