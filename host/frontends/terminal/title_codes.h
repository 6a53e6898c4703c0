// How the terminal's title is set, if it has one: the terminfo status line where the entry
// names one (tsl, fsl), else xterm's OSC 2 where TERM names a terminal known to take it. Pure:
// it is handed what terminfo and the environment say, and calls nothing of curses.
#pragma once

#include <string>

namespace host::frontends::terminal {

struct TitleCodes {
  std::string start;  // sent before the title's text
  std::string end;    // and after it
  bool Available() const { return !start.empty(); }
};

// `term` is TERM (may be null); `to_status` and `from_status` the entry's tsl and fsl as
// curses has them (null or empty where it has none), already expanded.
TitleCodes TitleCodesFor(const char* term, const char* to_status, const char* from_status);

// XTWINOPS: the titles the terminal shows are saved on its own stack and given back.
extern const char* const SaveTitles;
extern const char* const RestoreTitles;

}  // namespace host::frontends::terminal
