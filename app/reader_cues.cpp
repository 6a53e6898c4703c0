#include "app/reader_cues.h"

namespace app {
namespace {

namespace screen_lines = host::frontends::shared::screen_lines;

constexpr screen_lines::VerdictBell Verdicts[] = {
    {"Your tuning is perfect !", 1},
    {"Please loosen your string !", 2},
    {"Please tighten your string !", 2},
};

constexpr screen_lines::ReaderCues Cues{"(", "Sampling in progress", Verdicts};

}  // namespace

const screen_lines::ReaderCues& TunerReaderCues() {
  return Cues;
}

}  // namespace app
