// The configuration menu: the card's base port and the noise level that starts a capture,
// each typed into a small digit entry that knows Backspace and Esc; the card is detected
// again after every port entry. Nothing is stored: the settings last until the program ends.
#pragma once

#include <cstdint>

namespace shell {

// Returns when "0" is read at the menu's own key prompt; the text attribute is then 1Fh.
void ConfigMenu();

// Reads digits into the field at column `FieldColumn` of row 12, the first one worth
// `StartPlace` / 10: ends by itself when the ones digit is typed, or early on Esc, the digits
// not typed counting as zeros. Backspace removes the most recent digit; other keys are ignored.
int16_t DigitEntry(int16_t StartPlace, int FieldColumn);

}  // namespace shell
