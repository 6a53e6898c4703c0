/*
 * Turns a seed into one complete run of the program: a card source, a tone, a card port, timed
 * keys and a halt time; it also puts such a run into one line of text. All choices are drawn from
 * one generator that is passed along by reference, so adding, removing or moving a draw changes
 * what existing seeds produce. Keys and gaps are picked by weight from tables. Time never runs
 * backwards from key to key, and the halt comes after the last one.
 */
#include "key_sequence.h"

#include <cstdio>
#include <iterator>

#include "board/wiring.h"
#include "fuzz_random.h"
#include "tuning/string_table.h"

namespace fuzz {
namespace {

constexpr uint8_t EscapeKey = 27;
constexpr uint8_t BackspaceKey = 8;
constexpr uint8_t EnterKey = 13;
constexpr uint8_t FirstHighByte = 0x80;

enum class KeyKind { Digit, Letter, Escape, Backspace, Enter, Extended, CtrlBreak, Other };

// Weights are relative to the sum of their table. Those of KeyKinds add up to 100, so they read as
// percentages, but PickWeighted does not depend on that.
struct Weighted {
  KeyKind kind;
  uint64_t weight;
};

// Digits lead: they are what the menus and entries act on, so most paths need them.
constexpr Weighted KeyKinds[] = {
    {KeyKind::Digit, 44}, {KeyKind::Letter, 10},   {KeyKind::Escape, 8},    {KeyKind::Backspace, 8},
    {KeyKind::Enter, 5},  {KeyKind::Extended, 12}, {KeyKind::CtrlBreak, 5}, {KeyKind::Other, 8},
};

// Scan codes of keys that arrive as 0 and a scan code: Alt with a letter (30h to 32h act as
// digits at the main menu), F1 to F12, the cursor block, Alt with a digit.
constexpr uint8_t ExtendedScanCodes[] = {
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E, 0x1F, 0x20, 0x21,
    0x22, 0x23, 0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x3B, 0x3C,
    0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86, 0x47, 0x48, 0x49, 0x4B,
    0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
};

constexpr char OtherCharacters[] = " \t!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~\x7F\x03";

// Both ends of the range can be drawn.
struct GapBand {
  uint64_t weight;
  uint64_t shortest_ms;
  uint64_t longest_ms;
};

// Mostly quick typing; some pauses long enough for a pluck, a capture and a verdict to pass;
// a few keys at the very time of the one before, so that some arrive together.
constexpr GapBand Gaps[] = {{5, 0, 0}, {55, 1, 60}, {25, 60, 800}, {15, 800, 6000}};

constexpr uint64_t MaxKeys = 32;
constexpr uint64_t FirstKeyLatestMs = 300;
constexpr uint64_t TailShortestMs = 200;
constexpr uint64_t TailLongestMs = 8000;

// A tone at a string's target is in tune for that string; the others give loosen, tighten
// and a fundamental below every window.
constexpr double ToneFactors[] = {1.0, 1.006, 0.994, 0.45};

constexpr uint16_t UsualCardPort = 0x220;

template <typename T, size_t N>
const T& Pick(Random& random, const T (&table)[N]) {
  return table[random.Below(N)];
}

template <typename T, size_t N>
const T& PickWeighted(Random& random, const T (&table)[N]) {
  // Walks the rows, taking off each weight until the pick falls inside one. In Gaps the total is
  // 100: a pick of 62 leaves 57 after the first row and 2 after the second, which is below 25, so
  // the third row is returned.
  uint64_t total = 0;
  for (const T& row : table) total += row.weight;
  uint64_t pick = random.Below(total);
  for (const T& row : table) {
    if (pick < row.weight) return row;
    pick -= row.weight;
  }
  // Not reached, as the pick is below the total; it gives the function a result on every path.
  return table[N - 1];
}

// Draws in timer ticks instead of milliseconds, so keys can also fall between two whole
// milliseconds. A number is drawn even when both ends are equal.
board::Ticks TicksBetweenMs(Random& random, uint64_t shortest_ms, uint64_t longest_ms) {
  return random.Between(board::TicksFromMs(shortest_ms), board::TicksFromMs(longest_ms));
}

FuzzKey MakeKey(Random& random, board::Ticks at) {
  FuzzKey key;
  key.at = at;
  switch (PickWeighted(random, KeyKinds).kind) {
    case KeyKind::Digit:
      key.key.ascii = static_cast<uint8_t>('0' + random.Below(10));
      break;
    case KeyKind::Letter:
      key.key.ascii = static_cast<uint8_t>((random.OneIn(2) ? 'a' : 'A') + random.Below(26));
      break;
    case KeyKind::Escape:
      key.key.ascii = EscapeKey;
      break;
    case KeyKind::Backspace:
      key.key.ascii = BackspaceKey;
      break;
    case KeyKind::Enter:
      key.key.ascii = EnterKey;
      break;
    case KeyKind::Extended:
      key.key.scan = Pick(random, ExtendedScanCodes);
      break;
    case KeyKind::CtrlBreak:
      key.ctrl_break = true;
      break;
    case KeyKind::Other:
      // One in four is a byte from 80h to FFh. For the rest, the size less 1 leaves out the
      // string's closing zero, which would come out as an extended key.
      if (random.OneIn(4))
        key.key.ascii = static_cast<uint8_t>(FirstHighByte + random.Below(FirstHighByte));
      else
        key.key.ascii =
            static_cast<uint8_t>(OtherCharacters[random.Below(std::size(OtherCharacters) - 1)]);
      break;
  }
  return key;
}

std::string Hex(unsigned value, const char* suffix) {
  char text[16];
  std::snprintf(text, sizeof text, "%X%s", value, suffix);
  return text;
}

}  // namespace

KeySequence MakeSequence(uint64_t seed) {
  Random random{seed};
  KeySequence sequence;
  sequence.seed = seed;
  sequence.source = static_cast<CardSource>(random.Below(3));
  const tuning::GuitarString& string =
      tuning::GuitarStrings[random.Between(tuning::FirstString, tuning::LastString)];
  // The tone and the port are drawn for every source, even where there is no card, so the draws
  // that follow do not depend on the source.
  sequence.tone_hz = string.TargetHz * Pick(random, ToneFactors);
  // Half of the sequences get the usual port outright; the others take one from the table.
  sequence.card_port =
      random.OneIn(2) ? UsualCardPort : Pick(random, board::wiring::SoundCardBasePorts);
  board::Ticks at = TicksBetweenMs(random, 1, FirstKeyLatestMs);
  uint64_t count = random.Between(1, MaxKeys);
  for (uint64_t i = 0; i < count; ++i) {
    // The first key already has its time, so gaps start with the second. A gap of 0 gives two keys
    // the same time.
    if (i > 0) {
      const GapBand& gap = PickWeighted(random, Gaps);
      at += TicksBetweenMs(random, gap.shortest_ms, gap.longest_ms);
    }
    sequence.keys.push_back(MakeKey(random, at));
  }
  sequence.halt_at = at + TicksBetweenMs(random, TailShortestMs, TailLongestMs);
  return sequence;
}

std::string DescribeKey(const FuzzKey& key) {
  // Tested before the character, because MakeKey sets none for Ctrl-Break and it would read as an
  // extended key.
  if (key.ctrl_break) return "Ctrl-Break";
  uint8_t c = key.key.ascii;
  switch (c) {
    case 0:
      return "ext " + Hex(key.key.scan, "h");
    case EscapeKey:
      return "Esc";
    case BackspaceKey:
      return "BS";
    case EnterKey:
      return "Enter";
    case '\t':
      return "Tab";
    case board::keyboard::CtrlBreakCharacter:
      return "Ctrl-C";
    default:
      break;
  }
  // Printable characters are quoted; what remains is shown in hex, 85h as "byte 85h".
  if (c >= ' ' && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  return "byte " + Hex(c, "h");
}

std::string Describe(const KeySequence& sequence) {
  std::string text;
  switch (sequence.source) {
    case CardSource::Tone: {
      char hz[32];
      std::snprintf(hz, sizeof hz, "tone:%.4f", sequence.tone_hz);
      text = hz;
      break;
    }
    case CardSource::File:
      text = "the recorded pluck";
      break;
    case CardSource::NoCard:
      text = "no card";
      break;
  }
  if (sequence.source != CardSource::NoCard) text += ", card at " + Hex(sequence.card_port, "h");
  text += "; keys at machine seconds:";
  for (const FuzzKey& key : sequence.keys) {
    char at[32];
    // Rounded to a millisecond, so keys a few ticks apart can show the same time. The seed, not
    // this text, reproduces the exact run.
    std::snprintf(at, sizeof at, " %.3f ", static_cast<double>(key.at) / board::TimerClockHz);
    text += at + DescribeKey(key);
  }
  char end[48];
  std::snprintf(end, sizeof end, "; halted at %.3f",
                static_cast<double>(sequence.halt_at) / board::TimerClockHz);
  return text + end;
}

}  // namespace fuzz
