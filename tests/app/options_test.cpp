// The command line as GNU tools read it: `--` ends the options, a long option may be cut to a
// unique abbreviation, short options cluster, a value follows as the next word or after '=';
// every refusal is one line of our own. And the help fits an 80-column terminal.
#include "app/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using app::InputKind;
using host::frontends::headless::Printing;

// What a command line asked for, as a few words: "help version", "headless=last input=none".
std::string Described(const app::Options& options) {
  std::vector<std::string> words;
  if (options.show_help) words.push_back("help");
  if (options.show_version) words.push_back("version");
  if (options.list_inputs) words.push_back("list-inputs");
  if (options.lines) words.push_back("lines");
  if (options.bell) words.push_back("bell");
  if (options.headless)
    words.push_back(options.printing == Printing::LastOnly ? "headless=last"
                    : options.printing == Printing::Lines  ? "headless=lines"
                    : options.printing == Printing::Cells  ? "headless=cells"
                                                           : "headless");
  switch (options.input.kind) {
    case InputKind::Live:
      if (!options.input.device.empty()) words.push_back("input=device:" + options.input.device);
      break;
    case InputKind::File:
      words.push_back("input=file:" + options.input.path);
      break;
    case InputKind::Tone:
      words.push_back("input=tone");
      break;
    case InputKind::None:
      words.push_back("input=none");
      break;
  }
  if (options.card_port != 0x220) {
    std::ostringstream port;
    port << "card-port=" << std::hex << options.card_port << "h";
    words.push_back(port.str());
  }
  if (options.keys_given) words.push_back("keys=" + std::to_string(options.keys.size()));
  if (options.max_seconds_given)
    words.push_back("max-seconds=" + std::to_string(static_cast<int>(options.max_seconds)));
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

std::string Shown(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
  return "'" + text + "'";
}

TEST(OptionsTest, AcceptsWhatGnuToolsAccept) {
  struct Case {
    std::vector<std::string> args;
    const char* asked;
  } cases[] = {
      {{}, ""},
      {{"--"}, ""},
      {{"--lines", "--"}, "lines"},
      {{"-hV"}, "help version"},
      {{"-Vh"}, "help version"},
      {{"-h", "-V"}, "help version"},
      {{"--vers"}, "version"},
      {{"--hel"}, "help"},
      {{"--list"}, "list-inputs"},
      {{"--inp=none"}, "input=none"},
      {{"--inp", "none"}, "input=none"},
      {{"--input", "tone:82.41", "--card-port=0x230"}, "input=tone card-port=230h"},
      {{"--card", "250h"}, "card-port=250h"},
      // A value that is due takes the next word, even one that looks like an option.
      {{"--input", "--lines"}, "input=file:--lines"},
      {{"--input=--", "--lines"}, "lines input=file:--"},
      {{"--lines", "--bell"}, "lines bell"},
      {{"--headless", "--input", "none"}, "headless input=none"},
      {{"--head=last", "--input", "none"}, "headless=last input=none"},
      {{"--headless=lines", "--input=none"}, "headless=lines input=none"},
      {{"--headless=cells", "--input=none"}, "headless=cells input=none"},
      {{"--headless", "--input", "none", "--keys", "x<Esc>", "--max=5"},
       "headless input=none keys=2 max-seconds=5"},
      {{"--input", "none", "--headless=last", "--headless"}, "headless input=none"},
  };
  for (const Case& c : cases) {
    app::Options options = app::ParseOptions(c.args);
    EXPECT_EQ(options.error, "") << Shown(c.args);
    EXPECT_EQ(Described(options), c.asked) << Shown(c.args);
  }
}

TEST(OptionsTest, RefusesWithOneLineOfItsOwn) {
  const std::string none_of_the_ports = " is not one of 210 220 230 240 250 260";
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"extra"}, "unexpected argument 'extra'"},
      {{"--input", "none", "extra", "--lines"}, "unexpected argument 'extra'"},
      {{"--help", "extra"}, "unexpected argument 'extra'"},
      {{"--", "--help"}, "unexpected argument '--help'"},
      {{"-"}, "unexpected argument '-'"},
      // An optional value comes after '=' only: a next word is an operand.
      {{"--headless", "lines", "--input", "none"}, "unexpected argument 'lines'"},
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"--frobnicate=3"}, "unknown option '--frobnicate=3'"},
      {{"--help", "--frobnicate"}, "unknown option '--frobnicate'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-hx"}, "unknown option '-x'"},
      {{"-xh"}, "unknown option '-x'"},
      {{"--lines", "-Vq"}, "unknown option '-q'"},
      {{"-input", "none"}, "unknown option '-i'"},
      {{"--l"}, "option '--l' is ambiguous (--list-inputs, --lines)"},
      {{"--he=last"}, "option '--he' is ambiguous (--help, --headless)"},
      {{"--help=1"}, "option '--help' takes no value"},
      {{"--lin=1"}, "option '--lines' takes no value"},
      {{"--input"}, "option '--input' needs a value"},
      {{"--max"}, "option '--max-seconds' needs a value"},
      {{"--headless=all", "--input", "none"},
       "--headless takes no value but 'last', 'lines' or 'cells'"},
      {{"--headless=", "--input", "none"},
       "--headless takes no value but 'last', 'lines' or 'cells'"},
      {{"--card-port", "215"}, "card port '215'" + none_of_the_ports},
      {{"--card-port=\x1b"}, "card port '\\e'" + none_of_the_ports},
      {{"--bell"}, "--bell needs --lines"},
      {{"--keys", "x", "--input", "none"}, "--keys needs --headless"},
  };
  for (const Case& c : cases) {
    app::Options options = app::ParseOptions(c.args);
    EXPECT_EQ(options.error, c.error) << Shown(c.args);
  }
}

// The tuner parses once; the tests parse many lines in one process, and a cluster an error
// left half read must not reach into the next one.
TEST(OptionsTest, EachParseStartsAfresh) {
  EXPECT_EQ(app::ParseOptions({"-xV"}).error, "unknown option '-x'");
  app::Options next = app::ParseOptions({"--lines"});
  EXPECT_EQ(next.error, "");
  EXPECT_EQ(Described(next), "lines");
}

TEST(OptionsTest, HelpFitsAnEightyColumnTerminal) {
  // The last column is left free: a terminal that wraps there would add a blank line.
  constexpr size_t MostColumns = 79;
  std::istringstream help(app::UsageText());
  std::string line;
  int number = 0;
  while (std::getline(help, line)) {
    ++number;
    EXPECT_LE(line.size(), MostColumns) << "line " << number << ": " << line;
  }
  EXPECT_GT(number, 0);
}

}  // namespace
