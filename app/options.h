// The command line describes the machine the tuner runs on (its input, its clock), never the
// tuner's settings: every start still begins at port 220h and noise level 10.
#pragma once

#include <string>
#include <vector>

namespace app {

struct Options {
  bool show_help = false;
  bool show_version = false;
  std::string error;  // non-empty when the command line is wrong
};

Options ParseOptions(const std::vector<std::string>& args);
std::string UsageText();

}  // namespace app
