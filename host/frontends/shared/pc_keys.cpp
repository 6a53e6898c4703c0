#include "host/frontends/shared/pc_keys.h"

#include <array>
#include <string_view>

namespace host::frontends::shared::pc_keys {
namespace {

// One row of the US main block: consecutive scan codes from `first_scan`, the characters
// typed without and with Shift.
struct KeyRow {
  uint8_t first_scan;
  std::string_view plain;
  std::string_view shifted;
};

constexpr KeyRow MainBlock[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

constexpr size_t AsciiCount = 128;

constexpr std::array<uint8_t, AsciiCount> BuildCharacterScans() {
  std::array<uint8_t, AsciiCount> scans{};
  for (const KeyRow& row : MainBlock) {
    for (size_t i = 0; i < row.plain.size(); ++i) {
      scans[static_cast<uint8_t>(row.plain[i])] = static_cast<uint8_t>(row.first_scan + i);
      scans[static_cast<uint8_t>(row.shifted[i])] = static_cast<uint8_t>(row.first_scan + i);
    }
  }
  return scans;
}

constexpr std::array<uint8_t, AsciiCount> CharacterScans = BuildCharacterScans();

constexpr uint8_t ControlOffset = 0x40;  // Ctrl+key clears bit 6 of the key's upper-case code
constexpr uint8_t LastControl = 0x1F;

// Alt+1 .. Alt+9, Alt+0 have their own codes above the function keys.
constexpr std::string_view AltDigitOrder = "1234567890";
constexpr uint8_t AltFirstDigitScan = 0x78;

constexpr bool IsLetter(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

uint8_t ScanOfCharacter(uint8_t ascii) {
  return ascii < AsciiCount ? CharacterScans[ascii] : NoScan;
}

uint8_t ScanOfControl(uint8_t control) {
  if (control > LastControl) return NoScan;
  if (control == 0) return CtrlAtScan;
  if (control == EscChar) return EscScan;
  // 1Ch to 1Fh are Ctrl+\ ] ^ _, the others Ctrl+A to Ctrl+Z.
  return ScanOfCharacter(static_cast<uint8_t>(control + ControlOffset));
}

uint8_t ScanOfAlt(uint8_t ascii) {
  if (IsLetter(ascii)) return ScanOfCharacter(ascii);
  size_t digit = AltDigitOrder.find(static_cast<char>(ascii));
  if (digit != std::string_view::npos) return static_cast<uint8_t>(AltFirstDigitScan + digit);
  if (ascii == '-') return AltMinusScan;
  if (ascii == '=') return AltEqualsScan;
  return NoScan;
}

}  // namespace host::frontends::shared::pc_keys
