#include "app/options.h"

namespace app {

Options ParseOptions(const std::vector<std::string>& args) {
  Options options;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      options.show_help = true;
    } else if (arg == "--version" || arg == "-V") {
      options.show_version = true;
    } else {
      options.error = "unknown option '" + arg + "'";
      return options;
    }
  }
  return options;
}

std::string UsageText() {
  return "Usage: quorvantelbrix [OPTION]...\n"
         "A keyboard-driven guitar tuner for the text terminal.\n"
         "\n"
         "  -h, --help      show this help and exit\n"
         "  -V, --version   show the version and exit\n"
         "\n"
         "Keys: 1-6 tune a string (E6 A5 D4 G3 H2 E1), 7 configuration, 0 exit.\n"
         "The tuner needs a terminal of at least 80x25.\n";
}

}  // namespace app
