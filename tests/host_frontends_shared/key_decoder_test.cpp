#include "host/frontends/shared/key_decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace host::frontends::shared {
namespace {

using namespace std::chrono_literals;
using Clock = KeyDecoder::Clock;

constexpr Clock::time_point T0{};
constexpr auto WithinSequence = 1ms;
constexpr auto AfterTimeout = KeyDecoder::EscapeTimeout + 1ms;

KeyEvent Key(uint8_t ascii, uint8_t scan) {
  return {KeyEvent::Kind::Keystroke, {ascii, scan}};
}
KeyEvent Ext(uint8_t scan) {
  return Key(0, scan);
}
KeyEvent Break() {
  return {KeyEvent::Kind::CtrlBreak, {}};
}
KeyEvent Quit() {
  return {KeyEvent::Kind::Quit, {}};
}

std::string Describe(const std::vector<KeyEvent>& events) {
  std::string text;
  char buffer[32];
  for (const KeyEvent& e : events) {
    if (e.kind == KeyEvent::Kind::CtrlBreak) {
      text += "[break]";
    } else if (e.kind == KeyEvent::Kind::Quit) {
      text += "[quit]";
    } else {
      std::snprintf(buffer, sizeof buffer, "[%02X,%02X]", e.key.ascii, e.key.scan);
      text += buffer;
    }
  }
  return text.empty() ? "(nothing)" : text;
}

// Feeds all bytes at once, as one read from the terminal delivers them, then lets the escape
// timeout pass so that whatever is pending settles.
std::vector<KeyEvent> DecodeAll(const std::string& bytes,
                                std::optional<uint8_t> quit_character = std::nullopt) {
  KeyDecoder decoder(quit_character);
  std::vector<KeyEvent> out;
  for (char c : bytes) decoder.Feed(static_cast<uint8_t>(c), T0, out);
  decoder.Expire(T0 + AfterTimeout, out);
  return out;
}

struct Case {
  std::string input;
  std::vector<KeyEvent> expected;
  const char* what;
};

void ExpectCases(const std::vector<Case>& cases,
                 std::optional<uint8_t> quit_character = std::nullopt) {
  for (const Case& c : cases) {
    std::vector<KeyEvent> got = DecodeAll(c.input, quit_character);
    EXPECT_EQ(Describe(got), Describe(c.expected)) << c.what;
  }
}

TEST(KeyDecoder, TypedCharactersComeWithTheirKeysScanCodes) {
  ExpectCases({
      {"0", {Key('0', 0x0B)}, "digit 0"},
      {"1", {Key('1', 0x02)}, "digit 1"},
      {"7", {Key('7', 0x08)}, "digit 7"},
      {"a", {Key('a', 0x1E)}, "lower-case letter"},
      {"Q", {Key('Q', 0x10)}, "upper-case letter shares its key's code"},
      {"m", {Key('m', 0x32)}, "last letter of the bottom row"},
      {" ", {Key(' ', 0x39)}, "space bar"},
      {"!", {Key('!', 0x02)}, "shifted digit row"},
      {"~", {Key('~', 0x29)}, "shifted grave accent"},
      {"/", {Key('/', 0x35)}, "slash"},
      {"\\", {Key('\\', 0x2B)}, "backslash"},
      {"12", {Key('1', 0x02), Key('2', 0x03)}, "two keys in one read stay two keys"},
  });
}

TEST(KeyDecoder, ControlKeys) {
  ExpectCases({
      {"\r", {Key(13, 0x1C)}, "Enter sends CR"},
      {"\n", {Key(13, 0x1C)}, "Enter sent as LF"},
      {"\x7f", {Key(8, 0x0E)}, "Backspace sent as DEL"},
      {"\x08", {Key(8, 0x0E)}, "Backspace sent as BS"},
      {"\t", {Key(9, 0x0F)}, "Tab"},
      {"\x03", {Break()}, "Ctrl-C is Ctrl-Break"},
      {"\x01", {Key(0x01, 0x1E)}, "Ctrl+A"},
      {"\x1a", {Key(0x1A, 0x2C)}, "Ctrl+Z"},
      {std::string(1, '\0'), {Ext(0x03)}, "Ctrl+@ gives the extended code 03h"},
  });
}

TEST(KeyDecoder, CursorAndEditingKeysInEveryCommonDialect) {
  ExpectCases({
      {"\x1b[A", {Ext(0x48)}, "CSI A up"},
      {"\x1b[B", {Ext(0x50)}, "CSI B down"},
      {"\x1b[C", {Ext(0x4D)}, "CSI C right"},
      {"\x1b[D", {Ext(0x4B)}, "CSI D left"},
      {"\x1b[H", {Ext(0x47)}, "CSI H home"},
      {"\x1b[F", {Ext(0x4F)}, "CSI F end"},
      {"\x1bOA", {Ext(0x48)}, "SS3 A up (application cursor mode)"},
      {"\x1bOD", {Ext(0x4B)}, "SS3 D left"},
      {"\x1bOH", {Ext(0x47)}, "SS3 H home"},
      {"\x1bOF", {Ext(0x4F)}, "SS3 F end"},
      {"\x1b[1~", {Ext(0x47)}, "VT220 home"},
      {"\x1b[2~", {Ext(0x52)}, "insert"},
      {"\x1b[3~", {Ext(0x53)}, "delete"},
      {"\x1b[4~", {Ext(0x4F)}, "VT220 end"},
      {"\x1b[5~", {Ext(0x49)}, "page up"},
      {"\x1b[6~", {Ext(0x51)}, "page down"},
      {"\x1b[7~", {Ext(0x47)}, "rxvt home"},
      {"\x1b[8~", {Ext(0x4F)}, "rxvt end"},
      {"\x1b[1;5A", {Ext(0x48)}, "Ctrl+Up decodes to Up"},
      {"\x1b[1;2D", {Ext(0x4B)}, "Shift+Left decodes to Left"},
      {"\x1b[3;5~", {Ext(0x53)}, "Ctrl+Delete decodes to Delete"},
      {"\x1b[5^", {Ext(0x49)}, "rxvt Ctrl+PgUp"},
      {"\x1b[2$", {Ext(0x52)}, "rxvt Shift+Insert"},
      {"\x1b[Z", {Ext(0x0F)}, "Shift+Tab"},
  });
}

TEST(KeyDecoder, FunctionKeysF1ToF10) {
  ExpectCases({
      {"\x1bOP", {Ext(0x3B)}, "SS3 P F1"},
      {"\x1bOQ", {Ext(0x3C)}, "SS3 Q F2"},
      {"\x1bOR", {Ext(0x3D)}, "SS3 R F3"},
      {"\x1bOS", {Ext(0x3E)}, "SS3 S F4"},
      {"\x1b[1;5P", {Ext(0x3B)}, "xterm Ctrl+F1"},
      {"\x1b[11~", {Ext(0x3B)}, "VT220 F1"},
      {"\x1b[12~", {Ext(0x3C)}, "VT220 F2"},
      {"\x1b[13~", {Ext(0x3D)}, "VT220 F3"},
      {"\x1b[14~", {Ext(0x3E)}, "VT220 F4"},
      {"\x1b[15~", {Ext(0x3F)}, "F5"},
      {"\x1b[17~", {Ext(0x40)}, "F6 (16 is skipped)"},
      {"\x1b[18~", {Ext(0x41)}, "F7"},
      {"\x1b[19~", {Ext(0x42)}, "F8"},
      {"\x1b[20~", {Ext(0x43)}, "F9"},
      {"\x1b[21~", {Ext(0x44)}, "F10"},
      {"\x1b[15;2~", {Ext(0x3F)}, "Shift+F5 decodes to F5"},
      {"\x1b[[A", {Ext(0x3B)}, "Linux console F1"},
      {"\x1b[[C", {Ext(0x3D)}, "Linux console F3"},
      {"\x1b[[E", {Ext(0x3F)}, "Linux console F5"},
  });
}

TEST(KeyDecoder, AltKeysArriveAsZeroAndTheKeysScanCode) {
  ExpectCases({
      {"\x1b"
       "b",
       {Ext(0x30)},
       "Alt+B"},
      {"\x1b"
       "B",
       {Ext(0x30)},
       "Alt+Shift+B is still Alt+B"},
      {"\x1bq", {Ext(0x10)}, "Alt+Q, top row start"},
      {"\x1bp", {Ext(0x19)}, "Alt+P, top row end"},
      {"\x1b"
       "a",
       {Ext(0x1E)},
       "Alt+A"},
      {"\x1bl", {Ext(0x26)}, "Alt+L"},
      {"\x1bz", {Ext(0x2C)}, "Alt+Z"},
      {"\x1bm", {Ext(0x32)}, "Alt+M"},
      {"\x1b"
       "1",
       {Ext(0x78)},
       "Alt+1"},
      {"\x1b"
       "9",
       {Ext(0x80)},
       "Alt+9"},
      {"\x1b"
       "0",
       {Ext(0x81)},
       "Alt+0"},
      {"\x1b-", {Ext(0x82)}, "Alt+minus"},
      {"\x1b=", {Ext(0x83)}, "Alt+equals"},
      {"\x1bO", {Ext(0x18)}, "ESC O with nothing after it is Alt+O, not SS3"},
  });
}

TEST(KeyDecoder, LoneEscIsToldFromASequenceByTheTimeout) {
  KeyDecoder decoder;
  std::vector<KeyEvent> out;
  decoder.Feed(0x1B, T0, out);
  ASSERT_TRUE(decoder.Deadline().has_value());
  decoder.Expire(T0 + KeyDecoder::EscapeTimeout - 1ms, out);
  EXPECT_EQ(Describe(out), "(nothing)") << "the ESC may still start a sequence";
  decoder.Expire(T0 + KeyDecoder::EscapeTimeout, out);
  EXPECT_EQ(Describe(out), Describe({Key(27, 0x01)})) << "time is up: it was the Esc key";
  EXPECT_FALSE(decoder.Deadline().has_value());
}

TEST(KeyDecoder, ByteArrivingAfterTheTimeoutIsAKeyOfItsOwn) {
  struct TimedCase {
    std::string after_esc;
    std::chrono::milliseconds gap;
    std::vector<KeyEvent> expected;
    const char* what;
  };
  const TimedCase cases[] = {
      {"b", 1ms, {Ext(0x30)}, "b soon after ESC is Alt+B"},
      {"b", 30ms, {Key(27, 0x01), Key('b', 0x30)}, "b long after ESC: Esc, then b"},
      {"[A", 1ms, {Ext(0x48)}, "cursor up"},
      {"[A", 30ms, {Key(27, 0x01), Key('[', 0x1A), Key('A', 0x1E)}, "Esc, then [ and A typed"},
  };
  for (const TimedCase& c : cases) {
    KeyDecoder decoder;
    std::vector<KeyEvent> out;
    decoder.Feed(0x1B, T0, out);
    Clock::time_point at = T0 + c.gap;
    for (char b : c.after_esc) {
      decoder.Feed(static_cast<uint8_t>(b), at, out);
      at += WithinSequence;
    }
    decoder.Expire(at + AfterTimeout, out);
    EXPECT_EQ(Describe(out), Describe(c.expected)) << c.what;
  }
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsDecodedWhole) {
  const std::string sequences[] = {"\x1b[A", "\x1b[15~", "\x1bOP", "\x1b[1;5D", "\x1b[[B"};
  for (const std::string& sequence : sequences) {
    KeyDecoder decoder;
    std::vector<KeyEvent> out;
    Clock::time_point at = T0;
    for (char b : sequence) {
      decoder.Feed(static_cast<uint8_t>(b), at, out);
      decoder.Expire(at, out);  // the front end checks the timeout between reads
      at += WithinSequence;
    }
    decoder.Expire(at + AfterTimeout, out);
    EXPECT_EQ(out.size(), 1u) << "one key for " << Describe(out);
    EXPECT_EQ(DecodeAll(sequence), out) << "byte by byte and at once agree";
  }
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWithoutStrayCharacters) {
  ExpectCases({
      {"\x1b[99~", {}, "unassigned key number"},
      {"\x1b[16~", {}, "the gap between F5 and F6"},
      {"\x1b[?1;2c", {}, "a terminal report with a private marker"},
      {"\x1b[I", {}, "focus-in report"},
      {"\x1b[1;2;3;4;5;6;7;8;9A", {}, "too many parameters"},
      {"\x1b[ q", {}, "intermediate byte"},
      {"\x1bOz", {}, "unknown SS3 key"},
      {"\x1b[[Z", {}, "unknown Linux console key"},
      {"\x1b[", {}, "ESC [ cut short"},
      {"\x1b;", {}, "Alt with punctuation the PC gives nothing for"},
      {"\x1b[99~7", {Key('7', 0x08)}, "a key right after an unknown sequence survives"},
  });
}

TEST(KeyDecoder, EscFollowedByAControlKeyIsTwoKeys) {
  ExpectCases({
      {"\x1b\x1b", {Key(27, 0x01), Key(27, 0x01)}, "Esc twice"},
      {"\x1b\x1b[A", {Key(27, 0x01), Ext(0x48)}, "Esc, then cursor up"},
      {"\x1b\r", {Key(27, 0x01), Key(13, 0x1C)}, "Esc, then Enter"},
      {"\x1b\x03", {Key(27, 0x01), Break()}, "Esc, then Ctrl-C"},
      {"\x1b[\x03", {Break()}, "a control byte cuts a sequence short and still counts"},
  });
}

TEST(KeyDecoder, Utf8InputNeverLeaksBytes) {
  ExpectCases({
      {"\xc3\xa9", {Key(0x82, 0)}, "e acute is in code page 437"},
      {"\xc3\xbc", {Key(0x81, 0)}, "u umlaut is in code page 437"},
      {"\xe2\x82\xac", {}, "euro sign is not"},
      {"\xf0\x9f\x8e\xb8", {}, "a four-byte emoji is not"},
      {"\xe2\x94", {}, "cut short"},
      {"\x80", {}, "stray continuation byte"},
      {"\xc3"
       "a",
       {Key('a', 0x1E)},
       "a broken sequence gives way to the next key"},
      {"\xe2\x94\x80", {Key(0xC4, 0)}, "any glyph of the upper half, box drawing too"},
      {"\xe0\x82\x9b"
       "A",
       {Key('A', 0x1E)},
       "an overlong CSI starts no sequence: the key after it is a key"},
      {"\xe0\x83\xa9", {}, "an overlong e acute is no key"},
  });
}

// A terminal left with mouse tracking on (by a program that crashed) reports clicks and
// motion; none of it is a key, and the key after a report still is one.
TEST(KeyDecoder, MouseReportsAreNoKeys) {
  ExpectCases({
      {"\x1b[M 07", {}, "X10 click at column 16, row 23: its bytes are not typed"},
      {"\x1b[M#07", {}, "X10 button release"},
      {"\x1b[M`!!", {}, "X10 wheel"},
      {"\x1b[M\xff\xfe\xfd", {}, "X10 report at the far corner: bytes beyond ASCII"},
      {"\x1b[M\x20\x1b\x1b", {}, "X10 bytes that look like ESC are still the report's"},
      {"\x1b[M 07\x1b[M#07", {}, "press and release in one read"},
      {"\x1b[M 071", {Key('1', 0x02)}, "a key right after a report"},
      {"\x1b[M 0", {}, "X10 report cut short"},
      {"\x1b[<0;16;23M", {}, "SGR press"},
      {"\x1b[<0;16;23m", {}, "SGR release"},
      {"\x1b[<64;223;100M", {}, "SGR wheel, long parameters"},
      {"\x1b[<35;1000;1000M7", {Key('7', 0x08)}, "SGR motion, then a key"},
      {"\x1b[32;16;23M", {}, "urxvt press"},
      {"\x1b[35;150;60M", {}, "urxvt motion, long parameters"},
  });
}

// Replies to a query another program sent, or a terminal's own reports: strings that run to
// ST (ESC \) or, for OSC, BEL. Their digits and letters are never typed.
TEST(KeyDecoder, TerminalStringsAreNoKeys) {
  const std::string huge(1 << 20, 'A');
  ExpectCases({
      {"\x1b]11;rgb:0000/0000/0000\x1b\\", {}, "OSC 11 colour reply ended by ST"},
      {"\x1b]11;rgb:ffff/ffff/ffff\x07", {}, "OSC ended by BEL"},
      {"\x1b]11;rgb:0000/0000/0000\x07"
       "0",
       {Key('0', 0x0B)},
       "a key right after an OSC"},
      {"\x1b]2;caf\xc3\xa9 1\x1b\\", {}, "UTF-8 inside an OSC"},
      {"\x1b]52;c;" + huge +
           "\x07"
           "7",
       {Key('7', 0x08)},
       "a megabyte of OSC dropped whole"},
      {"\x1bP1$r0m\x1b\\", {}, "DCS reply (DECRQSS)"},
      {"\x1bP>|XTerm(372)\x1b\\"
       "2",
       {Key('2', 0x03)},
       "DCS version reply, then a key"},
      {"\x1bP1+r544e=787465726d\x1b\\", {}, "DCS termcap reply"},
      {"\x1bPab\x07"
       "cd",
       {},
       "BEL does not end a DCS"},
      {"\x1b_Gi=1;OK\x1b\\", {}, "APC reply"},
      {"\x1b^private\x1b\\", {}, "PM"},
      {"\x1bXstring\x1b\\", {}, "SOS"},
      {"\x1b]2;a\rb\x03"
       "c\x07",
       {},
       "control bytes inside a string are part of it"},
      {"\x1b]11;rgb:00", {}, "an OSC cut short"},
      {"\x1b]11;rgb\x1b", {}, "an OSC cut short after the ESC of its ST"},
      {"\x1b]11;rgb\x1b[A", {Ext(0x48)}, "an ESC that is no ST starts a new sequence"},
      {"\x1b]11;rgb\x1b\x1b[A", {Ext(0x48)}, "so may a second ESC, without an Esc key"},
      {"\x1bP", {Ext(0x19)}, "ESC P with nothing after it is Alt+P"},
      {"\x1bX", {Ext(0x2D)}, "ESC X with nothing after it is Alt+X"},
      {"\x1b]", {}, "ESC ] alone: Alt with punctuation gives nothing"},
  });
}

// A terminal set to 8-bit controls sends the one-byte C1 forms of CSI, OSC, DCS and ST, as
// bytes (outside UTF-8) or as the characters U+0080 to U+009F; none of a string they
// introduce is typed, and a 9Ch that only continues a character of its text is no end.
TEST(KeyDecoder, EightBitIntroducersStartWhatTheirEscFormsDo) {
  ExpectCases({
      {"\x9d\x30\x3b\x74\x69\x74\x6c\x65\x9c", {}, "OSC 0;title ST: its 0 is not typed"},
      {"\x9d"
       "0;title\x07"
       "1",
       {Key('1', 0x02)},
       "OSC ended by BEL, then a key"},
      {"\x1b]0;t\x9c"
       "5",
       {Key('5', 0x06)},
       "the 8-bit ST ends an ESC ] string too"},
      {"\x90"
       "1$r0m\x9c",
       {},
       "DCS reply"},
      {"\x98sos\x9c\x9epm\x9c\x9f"
       "Gi=1\x9c",
       {},
       "SOS, PM and APC"},
      {"\x9b"
       "A",
       {Ext(0x48)},
       "CSI A, the cursor key of an 8-bit terminal"},
      {"\x9b"
       "0n7",
       {Key('7', 0x08)},
       "a CSI report, then a key"},
      {"\xc2\x9d"
       "0;title\xc2\x9c"
       "7",
       {Key('7', 0x08)},
       "OSC and ST as UTF-8 characters"},
      {"\xc2\x9b"
       "B",
       {Ext(0x50)},
       "CSI as a UTF-8 character"},
      {"\x9d"
       "2;\xc5\x9c"
       "1\x9c",
       {},
       "U+015C in the title: its 9Ch continues a character"},
      {"\x9d"
       "2;\xe2\x82\x9c"
       "1\x9c",
       {},
       "so does the last byte of a three-byte character"},
      {"\x9d"
       "0;cut",
       {},
       "an OSC cut short: nothing typed, no Alt key"},
      {"\x90", {}, "DCS alone"},
      {"\x85"
       "1",
       {Key('1', 0x02)},
       "a C1 control that introduces nothing is dropped alone"},
  });
}

// A reply whose end never comes is dropped once the decoder's timeout passes since its last
// byte; the next key a person types is a key again.
TEST(KeyDecoder, TruncatedStringsAndReportsEndByTheTimeout) {
  const std::string truncated[] = {"\x1b]11;rgb:0000/00", "\x1bP1$r", "\x1b_G", "\x1b[M "};
  for (const std::string& start : truncated) {
    KeyDecoder decoder;
    std::vector<KeyEvent> out;
    Clock::time_point at = T0;
    for (char b : start) {
      decoder.Feed(static_cast<uint8_t>(b), at, out);
      at += WithinSequence;
    }
    ASSERT_TRUE(decoder.Deadline().has_value()) << Describe(out);
    decoder.Expire(*decoder.Deadline(), out);
    EXPECT_FALSE(decoder.Deadline().has_value()) << "settled";
    decoder.Feed('1', at + AfterTimeout, out);
    EXPECT_EQ(Describe(out), Describe({Key('1', 0x02)})) << "after " << start.size() << " bytes";
  }
}

TEST(KeyDecoder, TheQuitCharacterQuitsWhereverItComes) {
  constexpr uint8_t CtrlBackslash = 0x1C;
  constexpr uint8_t CtrlQ = 0x11;
  ExpectCases(
      {
          {"\x1c", {Quit()}, "Ctrl-\\"},
          {"1\x1c", {Key('1', 0x02), Quit()}, "after a key"},
          {"\x1b[1\x1c", {Quit()}, "inside a key sequence"},
          {"\x1b]11;rgb\x1c", {Quit()}, "inside a string"},
          {"\x1b[M\x1c", {Quit()}, "inside a mouse report"},
          {"\x11", {Key(0x11, 0x10)}, "Ctrl-Q is a key"},
      },
      CtrlBackslash);
  ExpectCases({{"\x11", {Quit()}, "a terminal whose quit character is Ctrl-Q"},
               {"\x1c", {Key(0x1C, 0x2B)}, "there Ctrl-\\ is a key"}},
              CtrlQ);
  ExpectCases({{"\x1c", {Key(0x1C, 0x2B)}, "no quit character: Ctrl-\\ is Ctrl+\\"}});
}

}  // namespace
}  // namespace host::frontends::shared
