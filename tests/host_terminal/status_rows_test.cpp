#include "host/frontends/terminal/status_rows.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace host::frontends::terminal {
namespace {

const std::string Reason =
    "card input: no capture device could be opened (pulse: the server did not answer within 1 "
    "s; pipewire: no server running)";

TEST(StatusRows, OneRowCutsAndMoreRowsWrapAtBlanks) {
  struct Case {
    std::string text;
    int columns, rows;
    std::vector<std::string> expected;
    const char* what;
  };
  const Case cases[] = {
      {Reason,
       80,
       1,
       {"card input: no capture device could be opened (pulse: the server did not answer "},
       "one row below the 25: as much as fits, as ever"},
      {Reason,
       60,
       1,
       {"card input: no capture device could be opened (pulse: the se"},
       "cut mid-word where the row ends"},
      {Reason,
       80,
       2,
       {"card input: no capture device could be opened (pulse: the server did not answer",
        "within 1 s; pipewire: no server running)"},
       "two rows: the rest wraps onto the second, whole"},
      {Reason,
       80,
       5,
       {"card input: no capture device could be opened (pulse: the server did not answer",
        "within 1 s; pipewire: no server running)"},
       "rows to spare stay empty"},
      {Reason,
       40,
       2,
       {"card input: no capture device could be", "opened (pulse: the server did not answer"},
       "more than the rows hold: the last row takes what fits of the rest"},
      {"card input: pulse: Mic", 80, 3, {"card input: pulse: Mic"}, "short: one row"},
      {"level  4,  two  blanks", 80, 1, {"level  4,  two  blanks"}, "one row keeps its blanks"},
      {"abcdefghij klm",
       4,
       3,
       {"abcd", "efgh", "ij k"},
       "a word longer than a row is cut; the last row takes what fits"},
      {"ab cd", 2, 2, {"ab", "cd"}, "a blank at a row's end goes with neither row"},
      {"Gitarre-\xC3\x9C-\xE9\x9F\xB3 x",
       12,
       2,
       {"Gitarre-\xC3\x9C-\xE9\x9F\xB3", "x"},
       "a UTF-8 character is never split; a wide one takes two columns"},
      {"Gitarre-\xC3\x9C-\xE9\x9F\xB3 x",
       11,
       2,
       {"Gitarre-\xC3\x9C-", "\xE9\x9F\xB3 x"},
       "a wide character one column short goes whole onto the next row"},
      {"a \xE5\x86\x85\xE7\xBD\xAE\xE9\x9F\xB3\xE9\xA2\x91 b",
       6,
       2,
       {"a", "\xE5\x86\x85\xE7\xBD\xAE\xE9\x9F\xB3"},
       "a name of wide characters wraps at the blank and is cut at its columns"},
      {"cafe\xCC\x81s", 5, 1, {"cafe\xCC\x81s"}, "a combining mark takes no column"},
      {"cafe\xCC\x81s", 4, 1, {"cafe\xCC\x81"}, "a combining mark goes with its letter"},
      {"\xE9\x9F\xB3x", 1, 2, {"\xE9\x9F\xB3", "x"}, "a row narrower than a wide one moves on"},
      {Reason, 0, 2, {}, "no column"},
      {Reason, 80, 0, {}, "no row"},
      {"", 80, 2, {}, "nothing to say"},
  };
  // The terminal front end runs in the user's locale; curses and the layout count a character's
  // columns in it.
  std::string before = std::setlocale(LC_CTYPE, nullptr);
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  for (const Case& c : cases)
    EXPECT_EQ(StatusRows(c.text, c.columns, c.rows), c.expected) << c.what;
  std::setlocale(LC_CTYPE, before.c_str());
}

}  // namespace
}  // namespace host::frontends::terminal
