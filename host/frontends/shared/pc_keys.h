// PC keyboard scan codes as the BIOS hands them out with each keystroke: the keys of the US
// layout's main block for typed characters, Ctrl and Alt combinations, and the extended keys
// that arrive as ASCII 0 followed by the scan code. Leaves out key releases and the keypad's
// own codes (a terminal does not tell the keypad's digits from the main block's).
#pragma once

#include <cstdint>

namespace host::frontends::shared::pc_keys {

constexpr uint8_t NoScan = 0;

// Characters of keys that have one.
constexpr uint8_t BackspaceChar = 0x08;
constexpr uint8_t TabChar = 0x09;
constexpr uint8_t EnterChar = 0x0D;
constexpr uint8_t EscChar = 0x1B;

constexpr uint8_t EscScan = 0x01;
constexpr uint8_t BackspaceScan = 0x0E;
constexpr uint8_t TabScan = 0x0F;  // also Shift+Tab, which comes as 0, 0Fh
constexpr uint8_t EnterScan = 0x1C;

// Extended keys: ASCII 0, then these.
constexpr uint8_t CtrlAtScan = 0x03;  // Ctrl+2 (Ctrl+@) types NUL
constexpr uint8_t F1Scan = 0x3B;      // F1 to F10 are consecutive
constexpr uint8_t F10Scan = 0x44;
constexpr uint8_t F11Scan = 0x85;
constexpr uint8_t F12Scan = 0x86;
constexpr uint8_t HomeScan = 0x47;
constexpr uint8_t UpScan = 0x48;
constexpr uint8_t PgUpScan = 0x49;
constexpr uint8_t LeftScan = 0x4B;
constexpr uint8_t RightScan = 0x4D;
constexpr uint8_t EndScan = 0x4F;
constexpr uint8_t DownScan = 0x50;
constexpr uint8_t PgDnScan = 0x51;
constexpr uint8_t InsScan = 0x52;
constexpr uint8_t DelScan = 0x53;
constexpr uint8_t AltMinusScan = 0x82;
constexpr uint8_t AltEqualsScan = 0x83;

// The scan code of the main-block key that types `ascii` (20h to 7Eh, shifted or not);
// NoScan for anything else.
uint8_t ScanOfCharacter(uint8_t ascii);

// The scan code that comes with a control character typed as Ctrl+key (00h to 1Fh);
// NoScan where no key types it.
uint8_t ScanOfControl(uint8_t control);

// The scan code of Alt+key for the key that types `ascii`: the letter's own scan code for a
// letter, 78h to 81h for the digits 1 to 9 and 0, 82h and 83h for "-" and "="; NoScan when
// the BIOS delivers nothing for that Alt combination.
uint8_t ScanOfAlt(uint8_t ascii);

}  // namespace host::frontends::shared::pc_keys
