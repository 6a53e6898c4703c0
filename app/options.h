// The command line describes the machine the tuner runs on (its card's input, its jumpers),
// never the tuner's settings: every start still begins at port 220h and noise level 10.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/input_choice.h"

namespace app {

struct Options {
  bool show_help = false;
  bool show_version = false;
  bool list_inputs = false;
  platform::audio::InputChoice input;  // the system's default capture device unless given
  uint16_t card_port = 0x220;          // where the card's jumpers put it
  std::string error;                   // non-empty when the command line is wrong
};

Options ParseOptions(const std::vector<std::string>& args);
std::string UsageText();

}  // namespace app
