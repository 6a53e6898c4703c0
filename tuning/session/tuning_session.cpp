#include "tuning/session/tuning_session.h"

#include <string>
#include <string_view>

#include "runtime/console.h"
#include "screens/placed_text.h"
#include "screens/screens.h"
#include "soundcard/dsp_access.h"
#include "soundcard/sampler.h"
#include "spectrum/bit_reverse.h"
#include "spectrum/buffers.h"
#include "spectrum/fft.h"
#include "spectrum/fundamental.h"
#include "state/program_state.h"
#include "tuning/shown_value.h"
#include "tuning/string_table.h"
#include "tuning/verdict.h"

namespace tuning {
namespace {

using screens::Place;
using screens::WriteAt;

constexpr int ListenPauseMs = 500;  // before listening for a pluck
constexpr int CapturePauseMs = 10;  // between the pluck and the capture
constexpr int VerdictShownMs = 2000;

constexpr char TrackCharacter = '\xB2';  // dark shade
constexpr char MarkCharacter = '\xDB';   // full block
constexpr int TrackLength = 68;
constexpr int SamplesPerColumn = 120;
constexpr int FirstMarkColumn = 5;  // one left of the track: SampleIndex 0 marks column 5
constexpr int ClearedWidth = 70;    // columns 5 to 74

constexpr Place TitleAt{13, 3};
constexpr Place NameAt{58, 3};
constexpr Place MissingCardAt{16, 12};
constexpr Place CheckPortAt{18, 14};
constexpr Place PromptAt{6, 10};
constexpr Place SamplingAt{31, 12};
constexpr Place TrackAt{6, 14};
constexpr Place ClearedRows[] = {{5, 10}, {5, 12}, {5, 14}};
constexpr Place ComputingAt{29, 12};
constexpr Place MissedAt{16, 12};
constexpr Place VerdictAt{10, 12};
constexpr Place ValueLineAt{10, 13};

constexpr std::string_view Title = "Quorvantelbrix V1.0    Currently tuning your    string";
constexpr std::string_view MissingCard = "No Sound Blaster compatible card found at port ";
constexpr std::string_view PortEnd = ".";
constexpr std::string_view CheckPort = "Check your basic port in configuration menu !";
constexpr std::string_view PromptStart = "Please pluck your ";
constexpr std::string_view PromptEnd = " string  or press a key to exit to the Main Menu";
constexpr std::string_view Sampling = "Sampling in progress";
constexpr std::string_view Computing = "Computing in progress";
constexpr std::string_view Missed = "You missed the string, or the string tuned too badly";
static_assert(Title.size() == 54 && MissingCard.size() == 47 && CheckPort.size() == 45);
static_assert(PromptStart.size() == 18 && PromptEnd.size() == 48 && Missed.size() == 52);

// What each in-window verdict writes: its first line, and the line around the shown value.
struct VerdictText {
  std::string first_line;
  std::string value_opening;
  std::string_view value_closing;
};

std::string Blanks(int count) {
  return std::string(static_cast<size_t>(count), ' ');
}

const VerdictText& TextFor(TuningVerdict verdict) {
  static const VerdictText perfect{Blanks(18) + "Your tuning is perfect !", Blanks(24) + "(",
                                   "hz )"};
  static const VerdictText loosen{Blanks(18) + "Please loosen your string !", Blanks(25) + "(-",
                                  "hz)"};
  static const VerdictText tighten{Blanks(17) + "Please tighten your string !" + Blanks(5),
                                   Blanks(25) + "(+", "hz)"};
  switch (verdict) {
    case TuningVerdict::Loosen:
      return loosen;
    case TuningVerdict::Tighten:
      return tighten;
    default:
      return perfect;
  }
}

// The band of silence is 128 +- NoiseLevel, both edges in it. Signed, so that a bound below 0
// or above 255 does not wrap.
bool OutsideSilence() {
  const int16_t low = static_cast<int16_t>(state::MidLevel - state::NoiseLevel);
  const int16_t high = static_cast<int16_t>(state::MidLevel + state::NoiseLevel);
  return state::LastSample < low || state::LastSample > high;
}

// Waits for the input to leave the band of silence, or for a key while it stays inside: one
// direct-mode read and one key test a pass, no pause, no limit.
void WaitForPluck() {
  bool key_waits;
  do {
    soundcard::ReadSample();
    key_waits = runtime::KeyPressed();
  } while (!OutsideSilence() && !key_waits);
}

// While the handler runs: integer arithmetic and console writes only, no wait, no key test.
// A pass keeps nothing of its own: between two samples every pass writes the same cell.
void MarkProgress() {
  int32_t column = state::SampleIndex / SamplesPerColumn + FirstMarkColumn;
  runtime::GotoXY(column, runtime::WhereY());
  runtime::WriteChar(MarkCharacter);
}

bool Captured() {
  return state::SampleIndex >= spectrum::SampleCount;
}

void ShowProgressUntilCaptured() {
  runtime::RepeatUntil(MarkProgress, Captured);
}

void ShowVerdict(const TuningResult& result) {
  if (result.Verdict == TuningVerdict::Missed) {
    WriteAt(MissedAt, Missed);
    return;
  }
  const VerdictText& text = TextFor(result.Verdict);
  WriteAt(VerdictAt, text.first_line);
  WriteAt(ValueLineAt, text.value_opening);
  WriteShownValue(result.ShownHz);
  runtime::WriteText(text.value_closing);
}

}  // namespace

void TuneString(uint8_t n) {
  const GuitarString& string = GuitarStrings[n];
  soundcard::ResetCard();
  for (;;) {
    screens::ShowScreen(screens::FrameScreen);
    runtime::TextColor(runtime::White);
    runtime::TextBackground(runtime::Blue);
    WriteAt(TitleAt, Title);
    WriteAt(NameAt, string.Name);

    if (state::CardMissing != 0) {
      WriteAt(MissingCardAt, MissingCard);
      runtime::WriteText(soundcard::HexPort(state::BasePort));
      runtime::WriteText(PortEnd);
      WriteAt(CheckPortAt, CheckPort);
      state::MenuKey = runtime::ReadKey();
      return;
    }

    soundcard::SetSpeaker(soundcard::SpeakerOff);
    WriteAt(PromptAt, PromptStart);
    runtime::WriteText(string.Name);
    runtime::WriteText(PromptEnd);
    for (int32_t i = 0; i < spectrum::SampleCount; ++i) spectrum::RealPart[i] = 0.0f;
    for (int32_t i = 0; i < spectrum::SampleCount; ++i) spectrum::ImagPart[i] = 0.0f;
    state::ChainCountdown = 1;
    state::SampleIndex = 0;
    runtime::Delay(ListenPauseMs);
    soundcard::ReadSample();  // not tested: the first conversion after a quiet spell

    WaitForPluck();
    // A pluck wins over a waiting key, which stays unread.
    if (!OutsideSilence()) {
      state::MenuKey = runtime::ReadKey();
      return;
    }

    runtime::Delay(CapturePauseMs);
    WriteAt(SamplingAt, Sampling);
    runtime::GotoXY(TrackAt.column, TrackAt.row);
    for (int i = 0; i < TrackLength; ++i) runtime::WriteChar(TrackCharacter);
    soundcard::StartSampling(soundcard::SampleRate, soundcard::TimerHandler);
    ShowProgressUntilCaptured();
    // The card stopped answering in the middle of the capture: what it holds is not the
    // string. No verdict; the card is reset and the pass taken again from the next pluck.
    if (soundcard::CardStalled()) {
      soundcard::ResetCard();
      continue;
    }

    for (const Place& row : ClearedRows) WriteAt(row, Blanks(ClearedWidth));
    WriteAt(ComputingAt, Computing);
    spectrum::PrepareSpectrum();
    spectrum::RunFFT();
    spectrum::GeneralFloat f = spectrum::FindFundamental(string.WindowLowHz, string.WindowHighHz);
    TuningResult result = ClassifyTuning(n, f);
    ShowVerdict(result);
    runtime::Delay(VerdictShownMs);
    if (result.Verdict == TuningVerdict::Perfect) return;
  }
}

}  // namespace tuning
