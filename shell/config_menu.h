// The configuration menu: sets the card's base port and the noise level that starts a
// capture, and detects the card again after a port entry.
#pragma once

namespace shell {

void ConfigMenu();

}  // namespace shell
