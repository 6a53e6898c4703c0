#include "host/frontends/terminal/window_title.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>

#include "host/frontends/terminal/screen_output.h"
#include "host/frontends/terminal/title_codes.h"

namespace host::frontends::terminal::window_title {
namespace {

TitleCodes Codes;
bool Saved = false;  // the terminal's own titles are on its stack
std::string Shown;

const char* Capability(const char* value) {
  return value == nullptr || value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

// After what curses drew, and only as the terminal takes it, like the picture itself.
void Send(const std::string& bytes) {
  screen_output::Append(bytes);
  screen_output::Send();
}

}  // namespace

void Begin() {
  const char* to_status = Capability(to_status_line);
  // The entry's status line takes a column on terminals whose line has columns: the first.
  if (to_status != nullptr) to_status = Capability(tiparm(to_status, 0));
  Codes = TitleCodesFor(std::getenv("TERM"), has_status_line ? to_status : nullptr,
                        Capability(from_status_line));
  Saved = false;
  Shown.clear();
}

void Show(const std::string& text) {
  if (!Codes.Available() || (Saved && text == Shown)) return;
  std::string bytes = Saved ? "" : SaveTitles;
  bytes += Codes.start + text + Codes.end;
  Send(bytes);
  Saved = true;
  Shown = text;
}

void GiveBack() {
  if (!Saved) return;
  Send(RestoreTitles);
  Saved = false;
  Shown.clear();
}

}  // namespace host::frontends::terminal::window_title
