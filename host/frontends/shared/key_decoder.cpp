#include "host/frontends/shared/key_decoder.h"

#include <charconv>

#include "host/frontends/shared/cp437.h"
#include "host/frontends/shared/pc_keys.h"
#include "host/utf8.h"

namespace host::frontends::shared {
namespace {

using board::keyboard::Keystroke;

constexpr uint8_t Esc = 0x1B;
constexpr uint8_t CtrlC = 0x03;
constexpr uint8_t LineFeed = 0x0A;
constexpr uint8_t Delete = 0x7F;
constexpr uint8_t FirstPrintable = 0x20;
constexpr uint8_t CsiIntroducer = '[';
constexpr uint8_t Ss3Introducer = 'O';
constexpr uint8_t LinuxFunctionIntroducer = '[';  // the Linux console's F1-F5: ESC [ [ A..E
constexpr uint8_t Bell = 0x07;

// ESC [ M without parameters is an X10 mouse report: a button byte and a column and row byte
// follow, each 32 more than its value, so any byte at all may be one of them.
constexpr uint8_t X10MouseFinal = 'M';
constexpr int X10MouseBytes = 3;

// The control strings of ECMA-48 that terminals send in their replies: each runs to the string
// terminator ESC \, an OSC also to BEL, as xterm ends it.
constexpr uint8_t OscIntroducer = ']';
constexpr uint8_t DcsIntroducer = 'P';
constexpr uint8_t SosIntroducer = 'X';
constexpr uint8_t PmIntroducer = '^';
constexpr uint8_t ApcIntroducer = '_';
constexpr uint8_t StringTerminatorFinal = '\\';

// The one-byte (8-bit, C1) forms of the introducers, and of ST, which a terminal set to send
// them uses in its replies, as bytes or, in UTF-8, as the characters U+0080 to U+009F. No key
// sends one: a lone byte there is no UTF-8, and the characters are controls, not text.
constexpr uint8_t C1Dcs = 0x90;
constexpr uint8_t C1Sos = 0x98;
constexpr uint8_t C1Csi = 0x9B;
constexpr uint8_t C1StringTerminator = 0x9C;
constexpr uint8_t C1Osc = 0x9D;
constexpr uint8_t C1Pm = 0x9E;
constexpr uint8_t C1Apc = 0x9F;
constexpr uint8_t Utf8C1Lead = 0xC2;  // U+0080 to U+00BF: C2 and one continuation byte

// The 7-bit introducer (the byte after ESC) that a C1 control stands for; 0 for none.
constexpr uint8_t SevenBitIntroducer(char32_t c1) {
  switch (c1) {
    case C1Dcs:
      return 'P';
    case C1Sos:
      return 'X';
    case C1Csi:
      return '[';
    case C1Osc:
      return ']';
    case C1Pm:
      return '^';
    case C1Apc:
      return '_';
    default:
      return 0;
  }
}

constexpr bool IsStringIntroducer(uint8_t b) {
  return b == OscIntroducer || b == DcsIntroducer || b == SosIntroducer || b == PmIntroducer ||
         b == ApcIntroducer;
}

// ECMA-48 byte classes inside a control sequence.
constexpr bool IsParameter(uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
constexpr bool IsIntermediate(uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
constexpr bool IsFinal(uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}
constexpr bool IsPrintable(uint8_t b) {
  return b >= FirstPrintable && b < Delete;
}

// rxvt ends its Shift variants of the editing keys with "$" (ESC [ 2 $), which ECMA-48 counts
// as an intermediate byte.
constexpr uint8_t RxvtShiftFinal = '$';

// No key sends more parameter bytes than this ("CSI 21;8~"); longer runs are something else.
constexpr size_t MaxParameterBytes = 8;

// Typed characters beyond ASCII that code page 437 has arrive as the PC's Alt+numpad entry
// delivers them: the character with scan code 0.
constexpr uint8_t FirstExtendedCode = 0x80;

constexpr Keystroke Extended(uint8_t scan) {
  return {0, scan};
}

constexpr Keystroke EscKey{pc_keys::EscChar, pc_keys::EscScan};
constexpr Keystroke EnterKey{pc_keys::EnterChar, pc_keys::EnterScan};
constexpr Keystroke BackspaceKey{pc_keys::BackspaceChar, pc_keys::BackspaceScan};
constexpr Keystroke TabKey{pc_keys::TabChar, pc_keys::TabScan};

Keystroke Typed(uint8_t ascii) {
  return {ascii, pc_keys::ScanOfCharacter(ascii)};
}

// Sequences ending in a letter: CSI (with or without modifiers, "CSI 1;5A") and SS3.
struct FinalKey {
  uint8_t final;
  Keystroke key;
};

// The cursor keys and F1 to F4, which CSI and SS3 both send.
constexpr FinalKey CursorAndPfKeys[] = {
    {'A', Extended(pc_keys::UpScan)},     {'B', Extended(pc_keys::DownScan)},
    {'C', Extended(pc_keys::RightScan)},  {'D', Extended(pc_keys::LeftScan)},
    {'H', Extended(pc_keys::HomeScan)},   {'F', Extended(pc_keys::EndScan)},
    {'P', Extended(pc_keys::F1Scan)},     {'Q', Extended(pc_keys::F1Scan + 1)},
    {'R', Extended(pc_keys::F1Scan + 2)}, {'S', Extended(pc_keys::F1Scan + 3)},
};

// The letters only CSI sends.
constexpr FinalKey CsiLetterKeys[] = {
    {'Z', Extended(pc_keys::TabScan)},  // Shift+Tab
    // rxvt's Shift+cursor keys
    {'a', Extended(pc_keys::UpScan)},
    {'b', Extended(pc_keys::DownScan)},
    {'c', Extended(pc_keys::RightScan)},
    {'d', Extended(pc_keys::LeftScan)},
};

// The letters only SS3 sends.
const FinalKey Ss3Keys[] = {
    // The keypad in application mode.
    {'M', EnterKey},   {'j', Typed('*')}, {'k', Typed('+')}, {'l', Typed(',')}, {'m', Typed('-')},
    {'n', Typed('.')}, {'o', Typed('/')}, {'X', Typed('=')}, {'p', Typed('0')}, {'q', Typed('1')},
    {'r', Typed('2')}, {'s', Typed('3')}, {'t', Typed('4')}, {'u', Typed('5')}, {'v', Typed('6')},
    {'w', Typed('7')}, {'x', Typed('8')}, {'y', Typed('9')},
};

// The Linux console's ESC [ [ A to E.
constexpr FinalKey LinuxFunctionKeys[] = {
    {'A', Extended(pc_keys::F1Scan)},     {'B', Extended(pc_keys::F1Scan + 1)},
    {'C', Extended(pc_keys::F1Scan + 2)}, {'D', Extended(pc_keys::F1Scan + 3)},
    {'E', Extended(pc_keys::F1Scan + 4)},
};

// Sequences "CSI n ~" (xterm, VT220, Linux console) and rxvt's "CSI n ^", "CSI n $", "CSI n @"
// for the same keys with Ctrl, Shift or both.
struct NumberedKey {
  int number;
  uint8_t scan;
};

constexpr NumberedKey TildeKeys[] = {
    {1, pc_keys::HomeScan},    {2, pc_keys::InsScan},     {3, pc_keys::DelScan},
    {4, pc_keys::EndScan},     {5, pc_keys::PgUpScan},    {6, pc_keys::PgDnScan},
    {7, pc_keys::HomeScan},    {8, pc_keys::EndScan},  // rxvt
    {11, pc_keys::F1Scan},     {12, pc_keys::F1Scan + 1}, {13, pc_keys::F1Scan + 2},
    {14, pc_keys::F1Scan + 3}, {15, pc_keys::F1Scan + 4}, {17, pc_keys::F1Scan + 5},
    {18, pc_keys::F1Scan + 6}, {19, pc_keys::F1Scan + 7}, {20, pc_keys::F1Scan + 8},
    {21, pc_keys::F10Scan},    {23, pc_keys::F11Scan},    {24, pc_keys::F12Scan},
};

constexpr bool IsTildeFinal(uint8_t b) {
  return b == '~' || b == '^' || b == '@' || b == RxvtShiftFinal;
}

template <size_t N>
std::optional<Keystroke> Lookup(const FinalKey (&table)[N], uint8_t final) {
  for (const FinalKey& k : table)
    if (k.final == final) return k.key;
  return std::nullopt;
}

// The key number of "CSI n;m ~": the digits before any ";". Private markers (<=>?) belong to
// terminal reports, not keys.
std::optional<int> FirstParameter(const std::string& parameters) {
  if (parameters.empty()) return std::nullopt;
  int value = 0;
  const char* end = parameters.data() + parameters.size();
  auto [ptr, ec] = std::from_chars(parameters.data(), end, value);
  if (ec != std::errc() || (ptr != end && *ptr != ';')) return std::nullopt;
  return value;
}

std::optional<Keystroke> DecodeCsi(const std::string& parameters, uint8_t final) {
  if (IsTildeFinal(final)) {
    std::optional<int> number = FirstParameter(parameters);
    if (!number) return std::nullopt;
    for (const NumberedKey& k : TildeKeys)
      if (k.number == *number) return Extended(k.scan);
    return std::nullopt;
  }
  // A letter key carries at most "1;modifier"; anything else is a report or unknown.
  if (!parameters.empty() && !FirstParameter(parameters)) return std::nullopt;
  if (std::optional<Keystroke> key = Lookup(CursorAndPfKeys, final)) return key;
  return Lookup(CsiLetterKeys, final);
}

void Emit(Keystroke key, std::vector<KeyEvent>& out) {
  out.push_back({KeyEvent::Kind::Keystroke, key});
}

}  // namespace

void KeyDecoder::Feed(uint8_t byte, Clock::time_point now, std::vector<KeyEvent>& out) {
  Expire(now, out);
  last_byte_ = now;
  // No key sequence or terminal reply holds the quit character: wherever it comes, a person
  // pressed it, and what was pending no longer matters.
  if (quit_character_ && byte == *quit_character_) {
    Begin(State::Ground);
    out.push_back({KeyEvent::Kind::Quit, {}});
    return;
  }
  switch (state_) {
    case State::Ground:
      OnGround(byte, out);
      break;
    case State::Escape:
      OnEscape(byte, out);
      break;
    case State::Csi:
      OnCsi(byte, out);
      break;
    case State::Ss3:
      OnSs3(byte, out);
      break;
    case State::LinuxFunction:
      OnLinuxFunction(byte, out);
      break;
    case State::Utf8:
      OnUtf8(byte, out);
      break;
    case State::X10Mouse:
      OnX10Mouse(byte);
      break;
    case State::String:
      OnString(byte);
      break;
    case State::StringEscape:
      OnStringEscape(byte, out);
      break;
  }
}

void KeyDecoder::Expire(Clock::time_point now, std::vector<KeyEvent>& out) {
  if (state_ != State::Ground && now - last_byte_ >= EscapeTimeout) Settle(out);
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::Deadline() const {
  if (state_ == State::Ground) return std::nullopt;
  return last_byte_ + EscapeTimeout;
}

void KeyDecoder::Begin(State state) {
  state_ = state;
  parameters_.clear();
  malformed_ = false;
}

void KeyDecoder::Settle(std::vector<KeyEvent>& out) {
  if (state_ == State::Escape) Emit(EscKey, out);
  // ESC O with nothing after it was Alt+Shift+O, not the start of an SS3 sequence; ESC P and
  // ESC X likewise were Alt+Shift+P and Alt+Shift+X, not the start of a string.
  if (state_ == State::Ss3 && parameters_.empty()) Emit(Extended(pc_keys::ScanOfAlt('O')), out);
  if (state_ == State::String && string_empty_ && !string_by_c1_) {
    uint8_t scan = pc_keys::ScanOfAlt(string_introducer_);
    if (scan != pc_keys::NoScan) Emit(Extended(scan), out);
  }
  Begin(State::Ground);
}

void KeyDecoder::Abandon(uint8_t byte, std::vector<KeyEvent>& out) {
  Begin(State::Ground);
  OnGround(byte, out);
}

void KeyDecoder::OnGround(uint8_t byte, std::vector<KeyEvent>& out) {
  switch (byte) {
    case Esc:
      Begin(State::Escape);
      return;
    case CtrlC:
      out.push_back({KeyEvent::Kind::CtrlBreak, {}});
      return;
    case pc_keys::EnterChar:
    case LineFeed:
      Emit(EnterKey, out);
      return;
    case pc_keys::BackspaceChar:
    case Delete:
      Emit(BackspaceKey, out);
      return;
    case pc_keys::TabChar:
      Emit(TabKey, out);
      return;
    default:
      break;
  }
  if (byte == 0) {
    Emit(Extended(pc_keys::CtrlAtScan), out);
  } else if (byte < FirstPrintable) {
    Emit({byte, pc_keys::ScanOfControl(byte)}, out);
  } else if (IsPrintable(byte)) {
    Emit(Typed(byte), out);
  } else {
    if (std::optional<Utf8Lead> lead = Utf8LeadOf(byte)) {
      Begin(State::Utf8);
      code_point_ = Utf8LeadPayload(byte, *lead);
      code_point_lowest_ = lead->lowest;
      continuation_bytes_ = lead->length - 1;
      return;
    }
    // A C1 introducer starts what its ESC form would; any other stray continuation byte, or
    // one that never starts UTF-8, is nothing a key sends.
    BeginC1(byte);
  }
}

void KeyDecoder::BeginC1(char32_t c1) {
  uint8_t introducer = SevenBitIntroducer(c1);
  if (introducer == CsiIntroducer) {
    Begin(State::Csi);
  } else if (introducer != 0) {
    BeginString(introducer);
    string_by_c1_ = true;
  }
}

void KeyDecoder::BeginString(uint8_t introducer) {
  Begin(State::String);
  string_introducer_ = introducer;
  string_empty_ = true;
  string_by_c1_ = false;
  string_continuation_bytes_ = 0;
}

void KeyDecoder::OnEscape(uint8_t byte, std::vector<KeyEvent>& out) {
  if (byte == CsiIntroducer) {
    Begin(State::Csi);
  } else if (byte == Ss3Introducer) {
    Begin(State::Ss3);
  } else if (IsStringIntroducer(byte)) {
    BeginString(byte);
  } else if (byte == Esc) {
    // Esc pressed twice: the first is a key, the second may yet start a sequence.
    Emit(EscKey, out);
  } else if (IsPrintable(byte)) {
    uint8_t scan = pc_keys::ScanOfAlt(byte);
    if (scan != pc_keys::NoScan) Emit(Extended(scan), out);
    // Alt with other punctuation gives nothing on the PC either.
    Begin(State::Ground);
  } else {
    // A control key or a non-ASCII byte after ESC: the ESC was a key of its own.
    Emit(EscKey, out);
    Abandon(byte, out);
  }
}

void KeyDecoder::OnCsi(uint8_t byte, std::vector<KeyEvent>& out) {
  if (byte == LinuxFunctionIntroducer && parameters_.empty() && !malformed_) {
    Begin(State::LinuxFunction);
  } else if (IsParameter(byte)) {
    if (parameters_.size() < MaxParameterBytes)
      parameters_ += static_cast<char>(byte);
    else
      malformed_ = true;
  } else if (byte == X10MouseFinal && parameters_.empty() && !malformed_) {
    Begin(State::X10Mouse);
    mouse_bytes_left_ = X10MouseBytes;
  } else if (IsFinal(byte) || byte == RxvtShiftFinal) {
    if (!malformed_) {
      if (std::optional<Keystroke> key = DecodeCsi(parameters_, byte)) Emit(*key, out);
    }
    Begin(State::Ground);
  } else if (IsIntermediate(byte)) {
    malformed_ = true;
  } else {
    Abandon(byte, out);
  }
}

void KeyDecoder::OnSs3(uint8_t byte, std::vector<KeyEvent>& out) {
  if (IsParameter(byte)) {
    // Some terminals put a modifier between SS3 and the letter ("ESC O 5 A").
    if (parameters_.size() < MaxParameterBytes)
      parameters_ += static_cast<char>(byte);
    else
      malformed_ = true;
  } else if (IsFinal(byte)) {
    if (!malformed_) {
      std::optional<Keystroke> key = Lookup(CursorAndPfKeys, byte);
      if (!key) key = Lookup(Ss3Keys, byte);
      if (key) Emit(*key, out);
    }
    Begin(State::Ground);
  } else {
    Abandon(byte, out);
  }
}

void KeyDecoder::OnLinuxFunction(uint8_t byte, std::vector<KeyEvent>& out) {
  if (IsFinal(byte)) {
    if (std::optional<Keystroke> key = Lookup(LinuxFunctionKeys, byte)) Emit(*key, out);
    Begin(State::Ground);
  } else {
    Abandon(byte, out);
  }
}

void KeyDecoder::OnX10Mouse(uint8_t) {
  if (--mouse_bytes_left_ == 0) Begin(State::Ground);
}

// The string's text may be UTF-8, whose continuation bytes include 9Ch: only a 9Ch that
// continues no character, or follows C2 (U+009C), is the string's end.
void KeyDecoder::OnString(uint8_t byte) {
  bool continues = string_continuation_bytes_ > 0 && IsUtf8Continuation(byte);
  bool after_c1_lead = continues && string_after_c1_lead_;
  string_after_c1_lead_ = false;
  if (continues) {
    --string_continuation_bytes_;
    string_empty_ = false;
    if (after_c1_lead && byte == C1StringTerminator) Begin(State::Ground);
    return;
  }
  string_continuation_bytes_ = 0;
  if (byte == Esc) {
    state_ = State::StringEscape;
  } else if ((byte == Bell && string_introducer_ == OscIntroducer) || byte == C1StringTerminator) {
    Begin(State::Ground);
  } else {
    string_empty_ = false;
    if (std::optional<Utf8Lead> lead = Utf8LeadOf(byte)) {
      string_continuation_bytes_ = lead->length - 1;
      string_after_c1_lead_ = byte == Utf8C1Lead;
    }
  }
}

// ESC \ ends the string. Any other byte after the ESC means the string was cut short and a
// new sequence began with that ESC, as a terminal reads it.
void KeyDecoder::OnStringEscape(uint8_t byte, std::vector<KeyEvent>& out) {
  if (byte == StringTerminatorFinal) {
    Begin(State::Ground);
  } else if (byte == Esc) {
    Begin(State::Escape);  // the ESC before was the string's, not a key
  } else {
    Begin(State::Escape);
    OnEscape(byte, out);
  }
}

void KeyDecoder::OnUtf8(uint8_t byte, std::vector<KeyEvent>& out) {
  if (!IsUtf8Continuation(byte)) {
    Abandon(byte, out);
    return;
  }
  code_point_ = Utf8Continued(code_point_, byte);
  if (--continuation_bytes_ > 0) return;
  // An overlong form is no character a terminal sends: spelling U+009B in three bytes must not
  // sneak a CSI past a reader that looks for its two-byte form.
  if (code_point_ < code_point_lowest_) {
    Begin(State::Ground);
    return;
  }
  if (SevenBitIntroducer(code_point_) != 0) {
    BeginC1(code_point_);
    return;
  }
  std::optional<uint8_t> code = cp437::CodeOf(code_point_);
  if (code && *code >= FirstExtendedCode) Emit({*code, pc_keys::NoScan}, out);
  Begin(State::Ground);
}

}  // namespace host::frontends::shared
