// The terminal's title: the terminfo status line where the entry has one, xterm's OSC 2 where
// TERM names a terminal known to take it, and nothing on a terminal without a title (the
// Linux console), where a title's bytes would land on the screen.
#include "host/frontends/terminal/title_codes.h"

#include <gtest/gtest.h>

namespace host::frontends::terminal {
namespace {

TEST(TitleCodesTest, StatusLineOrOscTwoOrNothing) {
  struct Case {
    const char* term;
    const char* to_status;
    const char* from_status;
    const char* start;
    const char* end;
  } cases[] = {
      {"tmux-256color", "\033]0;", "\a", "\033]0;", "\a"},  // the entry's own
      {"xterm-256color", nullptr, nullptr, "\033]2;", "\a"},
      {"xterm", "", "", "\033]2;", "\a"},  // empty capabilities are none
      {"rxvt-unicode-256color", nullptr, nullptr, "\033]2;", "\a"},
      {"screen.xterm-256color", nullptr, nullptr, "\033]2;", "\a"},
      {"linux", nullptr, nullptr, "", ""},
      {"vt100", nullptr, nullptr, "", ""},
      {"vt100", "\033]0;", nullptr, "", ""},  // a start without an end is no title
      {"dumb-xterm", nullptr, nullptr, "", ""},
      {nullptr, nullptr, nullptr, "", ""},
      {"", nullptr, nullptr, "", ""},
  };
  for (const Case& c : cases) {
    TitleCodes codes = TitleCodesFor(c.term, c.to_status, c.from_status);
    EXPECT_EQ(codes.start, c.start) << (c.term ? c.term : "no TERM");
    EXPECT_EQ(codes.end, c.end) << (c.term ? c.term : "no TERM");
    EXPECT_EQ(codes.Available(), *c.start != '\0') << (c.term ? c.term : "no TERM");
  }
}

}  // namespace
}  // namespace host::frontends::terminal
