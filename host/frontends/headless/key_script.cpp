#include "host/frontends/headless/key_script.h"

#include "host/frontends/shared/pc_keys.h"
#include "host/quoted.h"
#include "host/utf8.h"

namespace host::frontends::headless {
namespace {

namespace pc_keys = shared::pc_keys;
using board::keyboard::Keystroke;

constexpr char NameOpen = '<';
constexpr char NameClose = '>';
constexpr char FirstPrintable = 0x20;
constexpr char LastPrintable = 0x7E;
constexpr std::string_view AltPrefix = "alt-";
constexpr std::string_view FunctionPrefix = "f";
constexpr int FunctionKeyCount = 10;  // F1 to F10, the keys of the PC's keyboard of the era
constexpr int DecimalBase = 10;

constexpr Keystroke Extended(uint8_t scan) {
  return {0, scan};
}

struct NamedKey {
  std::string_view name;  // lower case; names are read without regard to case
  ScriptedKey key;
};

constexpr ScriptedKey Stroke(Keystroke key) {
  return {ScriptedKey::Kind::Keystroke, key};
}

const NamedKey NamedKeys[] = {
    {"esc", Stroke({pc_keys::EscChar, pc_keys::EscScan})},
    {"bs", Stroke({pc_keys::BackspaceChar, pc_keys::BackspaceScan})},
    {"backspace", Stroke({pc_keys::BackspaceChar, pc_keys::BackspaceScan})},
    {"enter", Stroke({pc_keys::EnterChar, pc_keys::EnterScan})},
    {"tab", Stroke({pc_keys::TabChar, pc_keys::TabScan})},
    {"up", Stroke(Extended(pc_keys::UpScan))},
    {"down", Stroke(Extended(pc_keys::DownScan))},
    {"left", Stroke(Extended(pc_keys::LeftScan))},
    {"right", Stroke(Extended(pc_keys::RightScan))},
    {"home", Stroke(Extended(pc_keys::HomeScan))},
    {"end", Stroke(Extended(pc_keys::EndScan))},
    {"pgup", Stroke(Extended(pc_keys::PgUpScan))},
    {"pgdn", Stroke(Extended(pc_keys::PgDnScan))},
    {"ins", Stroke(Extended(pc_keys::InsScan))},
    {"del", Stroke(Extended(pc_keys::DelScan))},
    {"ctrl-break", {ScriptedKey::Kind::CtrlBreak, {}}},
    {"lt", Stroke({static_cast<uint8_t>(NameOpen), pc_keys::ScanOfCharacter(NameOpen)})},
};

// "f1" to "f10"; 0 for anything else.
int FunctionKeyNumber(std::string_view name) {
  if (name.size() < 2 || name.substr(0, FunctionPrefix.size()) != FunctionPrefix) return 0;
  int number = 0;
  for (char c : name.substr(FunctionPrefix.size())) {
    if (c < '0' || c > '9') return 0;
    number = number * DecimalBase + (c - '0');
    if (number > FunctionKeyCount) return 0;
  }
  return name[1] == '0' ? 0 : number;
}

bool KeyOfName(std::string_view written, ScriptedKey& key) {
  std::string name = AsciiLower(written);
  for (const NamedKey& named : NamedKeys) {
    if (named.name == name) {
      key = named.key;
      return true;
    }
  }
  if (int number = FunctionKeyNumber(name)) {
    // F1 to F10 have consecutive scan codes.
    key = Stroke(Extended(static_cast<uint8_t>(pc_keys::F1Scan + number - 1)));
    return true;
  }
  if (name.size() == AltPrefix.size() + 1 && name.substr(0, AltPrefix.size()) == AltPrefix) {
    uint8_t scan = pc_keys::ScanOfAlt(static_cast<uint8_t>(name.back()));
    if (scan == pc_keys::NoScan) return false;
    key = Stroke(Extended(scan));
    return true;
  }
  return false;
}

bool IsLineBreak(char c) {
  return c == '\n' || c == '\r';
}

std::string Hex(unsigned char byte) {
  constexpr char Digits[] = "0123456789ABCDEF";
  constexpr int NibbleBits = 4;
  constexpr unsigned char NibbleMask = 0x0F;
  return {Digits[byte >> NibbleBits], Digits[byte & NibbleMask], 'h'};
}

}  // namespace

bool ParseKeyScript(std::string_view text, std::vector<ScriptedKey>& keys, std::string& error,
                    size_t first_position) {
  keys.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (IsLineBreak(c)) continue;
    if (c == NameOpen) {
      size_t close = text.find(NameClose, i + 1);
      if (close == std::string_view::npos) {
        error = "'<' at position " + std::to_string(first_position + i) +
                " opens no key name (write <lt> for the character <)";
        return false;
      }
      std::string_view name = text.substr(i + 1, close - i - 1);
      ScriptedKey key;
      if (!KeyOfName(name, key)) {
        error = "unknown key <" + Escaped(name) + "> (see --help for the key names)";
        return false;
      }
      keys.push_back(key);
      i = close;
    } else if (c >= FirstPrintable && c <= LastPrintable) {
      uint8_t ascii = static_cast<uint8_t>(c);
      keys.push_back(Stroke({ascii, pc_keys::ScanOfCharacter(ascii)}));
    } else {
      error = "byte " + Hex(static_cast<unsigned char>(c)) + " at position " +
              std::to_string(first_position + i) +
              " is no key: write the keys a person cannot type as <Name>";
      return false;
    }
  }
  return true;
}

}  // namespace host::frontends::headless
