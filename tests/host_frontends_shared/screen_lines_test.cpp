// The screen read as lines: rows as the tuner draws them (frames, shadows, the progress bar),
// and what a reader is given of each screen after the one before, by the tuner's own cues.
#include "host/frontends/shared/screen_lines.h"

#include <gtest/gtest.h>

#include <map>

#include "app/reader_cues.h"
#include "board/frontend.h"
#include "host/frontends/shared/cp437.h"

namespace host::frontends::shared::screen_lines {
namespace {

// Each cell ScreenOf makes gets this one attribute, so two screens built here can differ in their
// characters alone.
constexpr uint8_t Attribute = 0x1F;
const ReaderCues& Cues = app::TunerReaderCues();

// A screen of blanks with the given rows (1-based, as UTF-8 text in code page 437's glyphs).
using Rows = std::map<int, std::string>;

// Owns the screen image, so the pointer from data() is good just as long as the object lives.
// Passing ScreenOf(...).data() straight into a call works because the temporary lasts until the
// end of the full expression; storing that pointer for a later statement would not.
struct Video {
  std::array<uint8_t, board::ScreenImageBytes> bytes{};
  const uint8_t* data() const { return bytes.data(); }
};

// Decodes the UTF-8 sequence that starts at text[i] and leaves i on the first byte of the next
// one, which is how the loop in ScreenOf moves on. The text must be well formed and i must be
// inside it, as the bytes that follow the lead are read without a check.
char32_t NextCodePoint(const std::string& text, size_t& i) {
  unsigned char lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  // The lead byte tells how many bytes follow: C2h has one, E2h two, F0h three.
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  // The mask keeps the lead's payload bits: 1Fh for one following byte, 0Fh for two, 07h for
  // three. For "▓" (E2 96 93) the code goes 2h, then 96h, then 2593h, six bits at a time.
  char32_t code = lead & (0x3F >> more);
  while (more-- > 0) code = code << 6 | (static_cast<unsigned char>(text[i++]) & 0x3F);
  return code;
}

// Builds the image in two passes: blanks everywhere, then the given rows over them, so a row that
// is absent or short reads as blank. Row keys must run from 1 to the screen's last row, since they
// go straight into the cell index.
Video ScreenOf(const Rows& rows) {
  Video video;
  for (size_t cell = 0; cell < board::ScreenImageBytes; cell += board::BytesPerCell) {
    video.bytes[cell] = ' ';
    video.bytes[cell + 1] = Attribute;
  }
  for (const auto& [row, text] : rows) {
    int column = 0;
    // Columns are counted in glyphs, not bytes: the decoder advances i while the loop advances
    // column. Text beyond the last column is dropped.
    for (size_t i = 0; i < text.size() && column < board::ScreenColumns; ++column) {
      std::optional<uint8_t> code = cp437::CodeOf(NextCodePoint(text, i));
      EXPECT_TRUE(code.has_value()) << "no code page glyph in row " << row << ": " << text;
      // Column is 0-based here while row is 1-based: row 12, column 3 is cell 11 * 80 + 3 = 883,
      // byte 1766. The attribute in the next byte stays as it was. A glyph the code page lacks
      // fails the test but still fills its cell with '?', so the rest of the row keeps its
      // columns.
      video.bytes[((row - 1) * board::ScreenColumns + column) * board::BytesPerCell] =
          code.value_or('?');
    }
  }
  return video;
}

// The image ends with this call, so the tests count on a ReadableScreen that does not point back
// into it.
ReadableScreen Readable(const Rows& rows) {
  return ReadScreen(ScreenOf(rows).data());
}

// Rows of the tuner's own screens, as the headless run prints them.
std::string Framed(const std::string& inner) {
  // The frame takes 3 columns on the left and 5 on the right, so an inner text of 72 columns fills
  // the row of 80. A shorter one just draws the right edge further left.
  return "▓▓│" + inner + "│░░▓▓";
}
const std::string PromptRow =
    Framed("  Please pluck your E6 string  or press a key to exit to the Main Menu  ");
const std::string TitleRow =
    "▓▓║         Quorvantelbrix V1.0    Currently tuning your E6 string         ║░░▓▓";
// The glyph is a string because the drawing characters take several bytes in UTF-8, which
// std::string's count-and-char constructor cannot repeat.
std::string Repeated(const char* glyph, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += glyph;
  return text;
}
const std::string ShadowRow = "▓▓▓▓" + Repeated("░", 74) + "▓▓";
const std::string SamplingRow =
    Framed(std::string(28, ' ') + "Sampling in progress" + std::string(24, ' '));
// The track is 68 columns wide, so marks must lie between 0 and 68; with the frame and the two
// blanks on either side the row comes to 80.
std::string ProgressRow(int marks) {
  return "▓▓│  " + Repeated("█", marks) + Repeated("▓", 68 - marks) + "  │░░▓▓";
}

TEST(ReadableRow, DropsDrawingSqueezesBlanksAndTrims) {
  struct Case {
    const char* what;
    std::string row;
    std::string readable;
  };
  // The pieces add up to a full row: 13 + 1 + 21 + 9 + 21 + 1 + 2 + 12 = 80 columns.
  const std::string underline = Repeated("▓", 13) + "║" + std::string(21, ' ') + Repeated("═", 9) +
                                std::string(21, ' ') + "║░░" + Repeated("▓", 12);
  const Case cases[] = {
      {"a framed row with its shadow", PromptRow,
       "Please pluck your E6 string or press a key to exit to the Main Menu"},
      {"a title in a double frame", TitleRow,
       "Quorvantelbrix V1.0 Currently tuning your E6 string"},
      {"a shadow row", ShadowRow, ""},
      {"an underline of double lines", underline, ""},
      {"the progress track half filled", ProgressRow(30), ""},
      {"text against the frame", Framed("Available choices : 210h, 220h (default 220h)"),
       "Available choices : 210h, 220h (default 220h)"},
      {"digits being typed", Framed("     :2  h     "), ":2 h"},
      {"a verdict's value", Framed(std::string(25, ' ') + "(-  0.5hz)"), "(- 0.5hz)"},
      {"the farewell, no frame", "Thank you for using Quorvantelbrix !",
       "Thank you for using Quorvantelbrix !"},
      {"a blank row", "", ""},
      {"the glyphs of control codes stay", "☺ ♪ →", "☺ ♪ →"},
      {"a non-breaking blank (FFh) is a blank", "a\u00A0\u00A0b", "a b"},
  };
  for (const Case& c : cases) {
    // ReadableRow counts rows from 0, while the Rows map counts from 1, so the row placed at key 1
    // is read at index 0.
    EXPECT_EQ(ReadableRow(ScreenOf({{1, c.row}}).data(), 0), c.readable) << c.what;
  }
}

// A row is given when its readable text differs from the same row of the screen before and is not
// blank. A verdict and the bracketed value beneath it come out as one line, even if the value
// alone changed. Comparison is row by row, so a text that moves counts as new in its new place.
TEST(ChangedLines, GivesTheRowsThatChangedAndJoinsAVerdict) {
  const std::string loosen = Framed(std::string(24, ' ') + "Please loosen your string !");
  const std::string loosen_value = Framed(std::string(31, ' ') + "(-  0.5hz)");
  const std::string perfect = Framed(std::string(24, ' ') + "Your tuning is perfect !");
  const std::string perfect_value = Framed(std::string(30, ' ') + "( 82.4hz )");
  const std::string tighten = Framed(std::string(23, ' ') + "Please tighten your string !     ");
  const std::string tighten_value = Framed(std::string(31, ' ') + "(+  0.5hz)");
  const std::string missed =
      Framed(std::string(12, ' ') + "You missed the string, or the string tuned too badly");
  // The screen already given in the verdict cases. Its title stays in row 3 and must not be
  // repeated, the prompt in row 10 disappears, and rows 1 and 5 hold nothing but drawing.
  const Rows prompt = {{1, "▓▓▓▓"}, {3, TitleRow}, {5, ShadowRow}, {10, PromptRow}};
  const Rows menu = {{5, "║ Main Menu ║"},
                     {8, "║ Select one of the folowing operations : ║"},
                     {10, "║ 1. Tune your E6 string ║"},
                     {17, "║ 0. Exit the program ║"}};
  struct Case {
    const char* what;
    // The screen the reader has already been given; `now` is the one that replaces it.
    Rows written;
    Rows now;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a first screen: every row with text, top to bottom",
       {},
       menu,
       {"Main Menu", "Select one of the folowing operations :", "1. Tune your E6 string",
        "0. Exit the program"}},
      {"a menu drawn again while it waits: nothing", menu, menu, {}},
      {"a row that became blank is not written; the title that stayed neither",
       prompt,
       {{3, TitleRow}, {12, loosen}, {13, loosen_value}},
       {"Please loosen your string ! (- 0.5hz)"}},
      {"a perfect verdict",
       prompt,
       {{3, TitleRow}, {12, perfect}, {13, perfect_value}},
       {"Your tuning is perfect ! ( 82.4hz )"}},
      {"a tighten verdict, trailing blanks and all",
       prompt,
       {{3, TitleRow}, {12, tighten}, {13, tighten_value}},
       {"Please tighten your string ! (+ 0.5hz)"}},
      {"a missed string: one row",
       prompt,
       {{3, TitleRow}, {12, missed}},
       {"You missed the string, or the string tuned too badly"}},
      {"a verdict given whole when only its value changed",
       {{12, loosen}, {13, Framed("(-  1.0hz)")}},
       {{12, loosen}, {13, loosen_value}},
       {"Please loosen your string ! (- 0.5hz)"}},
      {"a bracket under a blank row stands alone",
       {},
       {{6, "║ Quorvantelbrix V1.0 ║"}, {8, "║  (c) 2026 Quorvantelbrix developers team  ║"}},
       {"Quorvantelbrix V1.0", "(c) 2026 Quorvantelbrix developers team"}},
      {"one changed row of a menu: that row alone",
       {{12, Framed("1. Set basic port     :220h")}, {13, Framed("2. Set noise level    :10")}},
       {{12, Framed("1. Set basic port     :230h")}, {13, Framed("2. Set noise level    :10")}},
       {"1. Set basic port :230h"}},
      {"a row moved to another row is written there",
       {{10, PromptRow}},
       {{11, PromptRow}},
       {"Please pluck your E6 string or press a key to exit to the Main Menu"}},
  };
  for (const Case& c : cases) {
    // The newer screen is the first argument and the one already given the second, the reverse of
    // their order in Case.
    EXPECT_EQ(ChangedLines(Readable(c.now), Readable(c.written), Cues), c.lines) << c.what;
  }
}

// One tracker goes through a whole tuning, so each expectation depends on the calls before it and
// the steps cannot be reordered. Running gives the start of a capture and otherwise holds back;
// Settled gives what is new since the lines already given.
TEST(LineTracker, TellsTheStartOfACaptureAtOnceAndTheProgressNever) {
  const Rows prompt = {{3, TitleRow}, {10, PromptRow}, {14, Framed(std::string(72, ' '))}};
  Rows sampling = prompt;
  // Row 12 is new, while row 14 replaces the prompt's empty frame with the track. Assigning
  // through operator[] matters here, as insert would leave the existing row 14 alone.
  sampling[12] = SamplingRow;
  sampling[14] = ProgressRow(0);
  Rows progress = sampling;
  progress[14] = ProgressRow(40);
  const Rows computing = {{3, TitleRow}, {12, Framed("      Computing in progress      ")}};
  const Rows verdict = {
      {3, TitleRow}, {12, Framed("Your tuning is perfect !")}, {13, Framed("( 82.4hz )")}};
  using Lines = std::vector<std::string>;

  LineTracker tracker;
  tracker.Reset(Cues);
  EXPECT_EQ(tracker.Running(ScreenOf(prompt).data()), Lines{})
      << "a screen while the program runs waits for its pause";
  // The same screen went through Running just before and gave nothing. That call must not mark the
  // rows as given, or the prompt would be lost here.
  EXPECT_EQ(tracker.Settled(ScreenOf(prompt).data()),
            (Lines{"Quorvantelbrix V1.0 Currently tuning your E6 string",
                   "Please pluck your E6 string or press a key to exit to the Main Menu"}))
      << "the prompt at the pause before listening";
  EXPECT_EQ(tracker.Running(ScreenOf(prompt).data()), Lines{}) << "listening: nothing new";
  EXPECT_EQ(tracker.Running(ScreenOf(sampling).data()), Lines{"Sampling in progress"})
      << "the capture starts: at once, without its track";
  EXPECT_EQ(tracker.Running(ScreenOf(progress).data()), Lines{}) << "the marks: nothing";
  EXPECT_EQ(tracker.Running(ScreenOf(computing).data()), Lines{}) << "the analysis: not at once";
  // The title was given at the first pause and is still not repeated, so what the tracker
  // remembers has to survive the Running calls in between.
  EXPECT_EQ(tracker.Settled(ScreenOf(verdict).data()), Lines{"Your tuning is perfect ! ( 82.4hz )"})
      << "the verdict: one line, the cleared rows unsaid";
  EXPECT_EQ(tracker.Settled(ScreenOf(verdict).data()), Lines{}) << "and never again";

  tracker.Reset(Cues);
  // Two lines: the title, which is new again, and the verdict joined with its value.
  EXPECT_EQ(tracker.Settled(ScreenOf(verdict).data()).size(), 2u)
      << "after a reset, the screen as new";
}

// The lines have the form ChangedLines gives them, with verdict and value already joined. The
// wording decides the count and the size of the value does not: 0.5hz and 12.3hz both ring twice.
TEST(VerdictBells, OnceInTuneTwiceToTurnNeverOtherwise) {
  struct Case {
    const char* line;
    int bells;
  };
  const Case cases[] = {
      {"Your tuning is perfect ! ( 82.4hz )", 1},
      {"Please loosen your string ! (- 0.5hz)", 2},
      {"Please tighten your string ! (+ 12.3hz)", 2},
      {"You missed the string, or the string tuned too badly", 0},
      {"Sampling in progress", 0},
      {"Please pluck your E6 string or press a key to exit to the Main Menu", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VerdictBells(c.line, Cues), c.bells) << c.line;
}

// Cues that say nothing match nothing, though every text starts with and holds the empty one.
TEST(ReaderCues, NoCuesJoinNoRowsTellNoCaptureAndRingNoBell) {
  const ReaderCues none{};
  const Rows verdict = {{12, Framed("Your tuning is perfect !")}, {13, Framed("( 82.4hz )")}};
  const Rows sampling = {{12, SamplingRow}};
  // Without a verdict cue the value's row is not joined to the one above, so the two rows come out
  // as two lines.
  EXPECT_EQ(ChangedLines(Readable(verdict), Readable({}), none),
            (std::vector<std::string>{"Your tuning is perfect !", "( 82.4hz )"}));
  // The next line repeats this with the tuner's cues and the same two screens, which shows that
  // the empty cues make the difference and not the screens.
  EXPECT_FALSE(ShowsCaptureStart(Readable(sampling), Readable({}), none));
  EXPECT_TRUE(ShowsCaptureStart(Readable(sampling), Readable({}), Cues)) << "the tuner's own do";
  EXPECT_EQ(VerdictBells("Your tuning is perfect ! ( 82.4hz )", none), 0);
  LineTracker tracker;
  tracker.Reset(none);
  EXPECT_EQ(tracker.Running(ScreenOf(sampling).data()), std::vector<std::string>{})
      << "the start of a capture waits for the pause";
}

// The limit is inclusive: LeastReadPauseMs settles and one millisecond less does not. KeyWaitPause
// has a case of its own because it stands for waiting on a key rather than for a length of time.
TEST(ReaderSettles, AKeyWaitOrAPauseOfHalfASecond) {
  struct Case {
    int pause_ms;
    bool settles;
  };
  const Case cases[] = {{board::KeyWaitPause, true},
                        {LeastReadPauseMs, true},
                        {2000, true},
                        {LeastReadPauseMs - 1, false},
                        {10, false},
                        {0, false}};
  for (const Case& c : cases) EXPECT_EQ(ReaderSettles(c.pause_ms), c.settles) << c.pause_ms;
}

}  // namespace
}  // namespace host::frontends::shared::screen_lines
