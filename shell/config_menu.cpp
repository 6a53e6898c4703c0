#include "shell/config_menu.h"

namespace shell {

// The menu's entries come with the sound card; until then it returns at once.
void ConfigMenu() {}

}  // namespace shell
