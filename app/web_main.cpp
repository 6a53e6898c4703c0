// The host program in a browser tab: the page names the card's input as the command line's
// --input does (the microphone, a dropped file played into the same path, tone:HZ or none);
// this fits the card with it, powers on the virtual PC with the page as its screen and
// keyboard, and runs the tuner on it until the tuner ends. Runs on the page's worker, started
// by its script once the page has said what the card hears.
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/reader_cues.h"
#include "board/machine.h"
#include "board/wiring.h"
#include "host/audio/tone_input.h"
#include "host/frontends/web/page_audio_input.h"
#include "host/frontends/web/page_bridge.h"
#include "host/frontends/web/page_front_end.h"
#include "host/quoted.h"
#include "runtime/runtime_error.h"
#include "shell/program.h"

namespace {

namespace tone = host::audio::tone;
namespace web = host::frontends::web;

constexpr std::string_view DefaultName = "default";
constexpr std::string_view NoneName = "none";
constexpr std::string_view TonePrefix = "tone:";
constexpr int UsageExitCode = 2;

// The source the card hears; none for no card.
std::unique_ptr<host::audio::InputSource> Source;

// "default" for the page's sound stream (the microphone, or a file played into it),
// "tone:HZ" within the tone's range, or "none"; false with a one-line reason.
bool ChooseInput(std::string_view text, std::string& error) {
  if (text == NoneName) return true;
  if (text == DefaultName) {
    Source = std::make_unique<web::PageAudioInput>();
    return true;
  }
  if (text.substr(0, TonePrefix.size()) != TonePrefix) {
    error = "unknown input " + host::Quoted(text) + ": default, default@N, tone:HZ or none";
    return false;
  }
  std::string_view number = text.substr(TonePrefix.size());
  // strtod in the "C" locale, the only one a worker has: emscripten's library has no
  // from_chars for a double.
  std::string digits(number);
  char* end = nullptr;
  double hz = digits.empty() ? 0 : std::strtod(digits.c_str(), &end);
  if (digits.empty() || end != digits.c_str() + digits.size() || !(hz >= tone::LowestHz) ||
      !(hz <= tone::HighestHz)) {
    error = "tone frequency " + host::Quoted(number) + " is not a number of Hz from 20 to 2000";
    return false;
  }
  Source = std::make_unique<tone::ToneInput>(hz);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (!ChooseInput(argc > 1 ? argv[1] : "", error)) {
    web::bridge::PostEnded(UsageExitCode, error);
    return UsageExitCode;
  }
  board::wiring::SoundCardFitting fitting;
  fitting.fitted = Source != nullptr;
  if (Source) fitting.input = Source->Jack();
  board::PowerOnMachine(fitting);
  web::Settings settings;
  settings.cues = app::TunerReaderCues();
  if (Source) {
    settings.host_status = Source->Status();
    settings.problem = [] { return Source->Problem(); };
  }
  web::Start(settings, Source ? Source->Pacing() : nullptr);
  return board::RunMachine([] { runtime::RunCatchingHeapOverflow(shell::ProgramMain); });
}
