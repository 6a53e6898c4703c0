// The command line describes the machine the tuner runs on (its card's input, its jumpers),
// never the tuner's settings: every start still begins at port 220h and noise level 10.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/input_choice.h"
#include "host/frontends/headless/headless.h"
#include "host/frontends/headless/key_script.h"

namespace app {

constexpr double DefaultMaxSeconds = 60;
constexpr double MostMaxSeconds = 86400;  // a day of machine time

struct Options {
  bool show_help = false;
  bool show_version = false;
  bool list_inputs = false;
  InputChoice input;           // the system's default capture device unless given
  uint16_t card_port = 0x220;  // where the card's jumpers put it
  // The screen written as lines of text rather than drawn; the bell on a verdict.
  bool lines = false;
  bool bell = false;
  // A run without a terminal, printing the screens as text.
  bool headless = false;
  host::frontends::headless::Printing printing = host::frontends::headless::Printing::EverySettle;
  bool keys_given = false;  // without --keys, a headless run reads its keys from stdin
  std::vector<host::frontends::headless::ScriptedKey> keys;
  double max_seconds = DefaultMaxSeconds;  // of machine time, for a headless run
  bool max_seconds_given = false;
  std::string error;  // non-empty when the command line is wrong
};

Options ParseOptions(const std::vector<std::string>& args);
std::string UsageText();
// The GNU layout: name and version, copyright, licence.
std::string VersionText(const std::string& version);

}  // namespace app
