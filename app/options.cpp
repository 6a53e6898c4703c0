#include "app/options.h"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <string_view>

#include "board/wiring.h"
#include "host/quoted.h"

namespace app {
namespace {

constexpr int HexBase = 16;
constexpr const char* ProgramName = "quorvantelbrix";
constexpr std::string_view LastOnlyValue = "last";
constexpr std::string_view LinesValue = "lines";
constexpr std::string_view CellsValue = "cells";

// "220", "220h" or "0x220", one of the ports the card's jumpers offer.
bool ParseCardPort(std::string_view text, uint16_t& port) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) text.remove_suffix(1);
  unsigned value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, HexBase);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || value > 0xFFFF)
    return false;
  port = static_cast<uint16_t>(value);
  return board::wiring::IsSoundCardBasePort(port);
}

bool ParseSeconds(std::string_view text, double& seconds) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, seconds);
  return ec == std::errc() && ptr == end && std::isfinite(seconds) && seconds > 0 &&
         seconds <= MostMaxSeconds;
}

// What only one way to run can do, and what a headless run cannot.
void CheckHeadless(Options& options) {
  // Asking for the help, the version or the devices runs nothing.
  if (!options.error.empty() || options.show_help || options.show_version || options.list_inputs)
    return;
  if (options.bell && !options.lines) options.error = "--bell needs --lines";
  if (options.lines && options.headless)
    options.error = "--lines and --headless are two ways to run: choose one";
  if (!options.error.empty()) return;
  if (!options.headless) {
    if (options.keys_given) options.error = "--keys needs --headless";
    if (options.max_seconds_given) options.error = "--max-seconds needs --headless";
    return;
  }
  // The fast clock would outrun the audio of a capture device.
  if (options.input.kind == InputKind::Live)
    options.error =
        "--headless needs --input FILE, tone:HZ or none: a capture device cannot keep up with "
        "the fast clock";
}

// What getopt_long answers with: a short option's letter, a long option's code of its own
// (past every letter, so that an error's optopt tells the one from the other).
enum OptionCode : int {
  HelpLetter = 'h',
  VersionLetter = 'V',
  FirstLongCode = 256,
  HelpCode = FirstLongCode,
  VersionCode,
  ListInputsCode,
  InputCode,
  CardPortCode,
  LinesCode,
  BellCode,
  HeadlessCode,
  KeysCode,
  MaxSecondsCode,
};

constexpr struct option LongOptions[] = {
    {"help", no_argument, nullptr, HelpCode},
    {"version", no_argument, nullptr, VersionCode},
    {"list-inputs", no_argument, nullptr, ListInputsCode},
    {"input", required_argument, nullptr, InputCode},
    {"card-port", required_argument, nullptr, CardPortCode},
    {"lines", no_argument, nullptr, LinesCode},
    {"bell", no_argument, nullptr, BellCode},
    {"headless", optional_argument, nullptr, HeadlessCode},
    {"keys", required_argument, nullptr, KeysCode},
    {"max-seconds", required_argument, nullptr, MaxSecondsCode},
    {nullptr, 0, nullptr, 0},
};
// The leading ':' keeps getopt quiet and tells a missing value from an unknown option: every
// message is ours, with what it echoes quoted.
constexpr const char* ShortOptions = ":hV";

std::string LongName(int code) {
  for (const struct option* o = LongOptions; o->name != nullptr; ++o)
    if (o->val == code) return std::string("--") + o->name;
  return "--?";
}

// What getopt_long refused in `arg` ("--name" or "--name=value"): a name that abbreviates
// more than one option, or none.
std::string RefusedLongOption(std::string_view arg) {
  size_t equals = arg.find('=');
  std::string_view name = arg.substr(2, equals == arg.npos ? arg.npos : equals - 2);
  std::string matches;
  int count = 0;
  for (const struct option* o = LongOptions; o->name != nullptr; ++o) {
    if (std::string_view(o->name).substr(0, name.size()) != name) continue;
    matches += std::string(count == 0 ? "" : ", ") + "--" + o->name;
    ++count;
  }
  if (count > 1 && !name.empty())
    return "option " + host::Quoted(arg.substr(0, name.size() + 2)) + " is ambiguous (" + matches +
           ")";
  return "unknown option " + host::Quoted(arg);
}

// One option getopt_long found, with its value if it took one.
void TakeOption(int code, const char* value, Options& options) {
  std::string text = value == nullptr ? "" : value;
  switch (code) {
    case HelpLetter:
    case HelpCode:
      options.show_help = true;
      break;
    case VersionLetter:
    case VersionCode:
      options.show_version = true;
      break;
    case ListInputsCode:
      options.list_inputs = true;
      break;
    case InputCode:
      ParseInputChoice(text, options.input, options.error);
      break;
    case CardPortCode:
      if (!ParseCardPort(text, options.card_port))
        options.error =
            "card port " + host::Quoted(text) + " is not one of 210 220 230 240 250 260";
      break;
    case LinesCode:
      options.lines = true;
      break;
    case BellCode:
      options.bell = true;
      break;
    case HeadlessCode:
      options.headless = true;
      if (value == nullptr)
        options.printing = host::frontends::headless::Printing::EverySettle;
      else if (text == LastOnlyValue)
        options.printing = host::frontends::headless::Printing::LastOnly;
      else if (text == LinesValue)
        options.printing = host::frontends::headless::Printing::Lines;
      else if (text == CellsValue)
        options.printing = host::frontends::headless::Printing::Cells;
      else
        options.error = "--headless takes no value but 'last', 'lines' or 'cells'";
      break;
    case KeysCode: {
      options.keys_given = true;
      std::string why;
      if (!host::frontends::headless::ParseKeyScript(text, options.keys, why))
        options.error = "--keys: " + why;
      break;
    }
    case MaxSecondsCode:
      options.max_seconds_given = true;
      if (!ParseSeconds(text, options.max_seconds))
        options.error = "--max-seconds " + host::Quoted(text) +
                        " is not a number of seconds above 0, at most 86400";
      break;
  }
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
  Options options;
  // getopt_long takes a C argument vector that it may reorder (options first, then the
  // operands, which none is allowed to be), with the program's name in front.
  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  words.push_back(ProgramName);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  // optind 0 starts glibc's and musl's getopt afresh, forgetting a cluster a last parse left
  // half read: the tests parse many command lines in one process.
  optind = 0;
  opterr = 0;
  while (options.error.empty()) {
    int code = getopt_long(argc, argv.data(), ShortOptions, LongOptions, nullptr);
    if (code == -1) break;
    if (code == ':') {
      options.error = "option " + host::Quoted(LongName(optopt)) + " needs a value";
    } else if (code == '?' && optopt == 0) {
      // getopt_long has stepped past the long option it refused.
      options.error = RefusedLongOption(argv[optind - 1]);
    } else if (code == '?' && optopt < FirstLongCode) {
      options.error =
          "unknown option " + host::Quoted(std::string("-") + static_cast<char>(optopt));
    } else if (code == '?') {
      options.error = "option " + host::Quoted(LongName(optopt)) + " takes no value";
    } else {
      TakeOption(code, optarg, options);
    }
  }
  if (options.error.empty() && optind < argc)
    options.error = "unexpected argument " + host::Quoted(argv[optind]);
  CheckHeadless(options);
  return options;
}

std::string UsageText() {
  return "Usage: quorvantelbrix [OPTION]...\n"
         "A keyboard-driven guitar tuner for the text terminal.\n"
         "\n"
         "  --input SOURCE     what the sound card hears:\n"
         "                       default       the system's default capture device\n"
         "                                     (the default)\n"
         "                       device:NAME   a capture device named by --list-inputs\n"
         "                       device:NAME@N its channel N alone\n"
         "                       FILE          an audio file (WAV, FLAC, Ogg...), from\n"
         "                                     its start at each tuning session, looped\n"
         "                       tone:HZ       a synthesized pluck of 20 to 2000 Hz\n"
         "                       none          no sound card at all\n"
         "  --card-port HEX    the card's base port: 210 220 230 240 250 260\n"
         "                     (default 220)\n"
         "  --list-inputs      list the capture devices and their channels, and exit\n"
         "  --lines            draw nothing: write what the screen says as lines of\n"
         "                     text to standard output, for a screen reader, a braille\n"
         "                     display or a log (the keys still come from the terminal)\n"
         "  --bell             with --lines, ring the terminal's bell on a verdict:\n"
         "                     once when the string is in tune, twice when it is to be\n"
         "                     loosened or tightened\n"
         "  --headless[=MODE]  run without a terminal in the fast clock (needs --input\n"
         "                     FILE, tone:HZ or none) and print each screen the\n"
         "                     program settles on as text; MODE last prints only the\n"
         "                     final one, lines writes them as --lines does, cells\n"
         "                     with their colours (a row's 80 glyphs, then its 80\n"
         "                     attributes in hex)\n"
         "  --keys KEYS        the keys a headless run types, one each time the program\n"
         "                     waits for a key (default: standard input, unless it is a\n"
         "                     terminal): a character types itself; <Esc> <BS> <Enter>\n"
         "                     <Tab> <F1>..<F10> <Up> <Down> <Left> <Right> <Home> <End>\n"
         "                     <PgUp> <PgDn> <Ins> <Del> <Alt-X> (X a letter or digit)\n"
         "                     <Ctrl-Break> type the others, <lt> types <; line breaks\n"
         "                     are ignored\n"
         "  --max-seconds S    machine time a headless run may take (default 60)\n"
         "  -h, --help         show this help and exit\n"
         "  -V, --version      show the version and exit\n"
         "\n"
         "A long option may be cut to any beginning that names it alone (--vers).\n"
         "\n"
         "Keys: 1-6 tune a string (E6 A5 D4 G3 H2 E1; H2 is the B string),\n"
         "7 configuration, 0 exit.\n"
         "Ctrl-C is a key with no command; Ctrl-\\ (the terminal's quit character) ends\n"
         "the tuner at once, as SIGQUIT does (status 131).\n"
         "The tuner needs a terminal of at least 80x25, unless it runs --lines or\n"
         "--headless.\n";
}

std::string VersionText(const std::string& version) {
  return "quorvantelbrix " + version +
         "\n"
         "Copyright (C) 2026 Quorvantelbrix developers team\n"
         "License MIT: <https://opensource.org/licenses/MIT>\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace app
