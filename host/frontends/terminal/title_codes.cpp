#include "host/frontends/terminal/title_codes.h"

#include <string_view>

namespace host::frontends::terminal {
namespace {

constexpr const char* OscWindowTitle = "\033]2;";
constexpr const char* OscEnd = "\a";

// Terminals whose terminfo entries leave the title out though they take xterm's OSC 2: a TERM
// that begins with one of these names.
constexpr std::string_view TitledTerminals[] = {"xterm",   "rxvt",   "alacritty", "foot", "kitty",
                                                "tmux",    "screen", "wezterm",   "vte",  "gnome",
                                                "konsole", "putty",  "st-"};

bool Given(const char* text) {
  return text != nullptr && *text != '\0';
}

}  // namespace

// "CSI 22 ; 0 t" saves the icon and window titles both, "CSI 23 ; 0 t" gives them back.
const char* const SaveTitles = "\033[22;0t";
const char* const RestoreTitles = "\033[23;0t";

TitleCodes TitleCodesFor(const char* term, const char* to_status, const char* from_status) {
  if (Given(to_status) && Given(from_status)) return {to_status, from_status};
  if (!Given(term)) return {};
  std::string_view name(term);
  for (std::string_view titled : TitledTerminals)
    if (name.substr(0, titled.size()) == titled) return {OscWindowTitle, OscEnd};
  return {};
}

}  // namespace host::frontends::terminal
