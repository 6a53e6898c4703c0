#include "host/frontends/headless/headless.h"

#include <cerrno>

#include "board/frontend.h"
#include "board/keyboard.h"
#include "board/machine.h"
#include "board/video.h"
#include "host/frontends/headless/screen_listing.h"
#include "host/frontends/shared/screen_lines.h"

namespace host::frontends::headless {
namespace {

namespace screen_lines = shared::screen_lines;

// How the front end ends a run of its own accord: cleanly, after printing.
constexpr int StoppedExitCode = 0;

RunSettings Settings;
size_t NextKey = 0;
std::string LastPrinted;  // never empty once a screen is printed: it holds 25 line feeds
uint64_t KeyTestsAtSettle = 0;
Ending EndedBy = Ending::ByProgram;
bool PollingAtLimit = false;
std::string LastMessage;
int WriteError = 0;
std::string KeysError;

// The reason is taken at once: a later flush of the emptied buffer would succeed.
void NoteWriteError() {
  if (WriteError == 0 && std::ferror(Settings.out)) WriteError = errno;
}
screen_lines::LineTracker Lines;

void PrintIfChanged() {
  std::string listing = Settings.printing == Printing::Cells ? CellListing(board::VideoMemory())
                                                             : ScreenListing(board::VideoMemory());
  if (listing == LastPrinted) return;
  std::string header = ListingHeader(board::Now());
  header += '\n';
  std::fwrite(header.data(), 1, header.size(), Settings.out);
  NoteWriteError();
  std::fwrite(listing.data(), 1, listing.size(), Settings.out);
  NoteWriteError();
  LastPrinted = std::move(listing);
}

void WriteLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::fwrite(line.data(), 1, line.size(), Settings.out);
    std::fputc('\n', Settings.out);
  }
  NoteWriteError();
}

void Settle(int pause_ms) {
  KeyTestsAtSettle = board::keyboard::KeyTests();
  if (!screen_lines::ReaderSettles(pause_ms)) return;
  if (Settings.printing == Printing::EverySettle || Settings.printing == Printing::Cells)
    PrintIfChanged();
  if (Settings.printing == Printing::Lines) WriteLines(Lines.Settled(board::VideoMemory()));
  if (WriteError != 0) {
    EndedBy = Ending::WriteFailed;
    board::Halt(StoppedExitCode);
  }
}

// Read as lines, the start of a capture is written as soon as it shows.
void Service() {
  WriteLines(Lines.Running(board::VideoMemory()));
}

// The program waits for a key and has none: the next one is typed at once, so no key reaches
// the program while it does anything but wait for one.
// The keys typed so far have run out: what has come of the stream since, waiting for it until
// the deadline while none has.
void TakeMoreKeys() {
  // What the run wrote so far is seen while it waits: its reader may be what types next.
  std::fflush(Settings.out);
  NoteWriteError();
  if (WriteError != 0) {
    EndedBy = Ending::WriteFailed;
    board::Halt(StoppedExitCode);
  }
  switch (Settings.key_stream->Read(Settings.keys, Settings.keys_deadline)) {
    case KeyStream::Result::Keys:
    case KeyStream::Result::Ended:
      return;
    case KeyStream::Result::TimedOut:
      EndedBy = Ending::TimeLimit;
      PollingAtLimit = false;  // the program waits for a key: it does not poll
      board::Halt(StoppedExitCode);
    case KeyStream::Result::Refused:
      EndedBy = Ending::KeysRefused;
      KeysError = Settings.key_stream->error();
      board::Halt(StoppedExitCode);
  }
}

void Idle(board::Ticks) {
  if (NextKey == Settings.keys.size() && Settings.key_stream != nullptr) TakeMoreKeys();
  if (NextKey == Settings.keys.size()) {
    EndedBy = Ending::KeysRanOut;
    board::Halt(StoppedExitCode);
  }
  const ScriptedKey& key = Settings.keys[NextKey++];
  if (key.kind == ScriptedKey::Kind::CtrlBreak)
    board::keyboard::PressCtrlBreak();
  else
    board::keyboard::Push(key.key);
}

void LimitReached(board::Ticks) {
  EndedBy = Ending::TimeLimit;
  PollingAtLimit = board::keyboard::KeyTests() != KeyTestsAtSettle;
  board::Halt(StoppedExitCode);
}

void Shutdown(int, const std::string& message) {
  if (Settings.printing == Printing::Lines)
    WriteLines(Lines.Settled(board::VideoMemory()));
  else
    PrintIfChanged();
  std::fflush(Settings.out);
  NoteWriteError();
  LastMessage = message;
}

}  // namespace

Outcome Run(void (*program)(), const RunSettings& settings) {
  Settings = settings;
  NextKey = 0;
  LastPrinted.clear();
  KeyTestsAtSettle = board::keyboard::KeyTests();
  EndedBy = Ending::ByProgram;
  PollingAtLimit = false;
  LastMessage.clear();
  WriteError = 0;
  KeysError.clear();
  Lines.Reset(settings.cues);
  board::FrontEnd front_end;
  if (settings.printing == Printing::Lines) front_end.service = Service;
  front_end.idle = Idle;
  front_end.settle = Settle;
  front_end.shutdown = Shutdown;
  board::InstallFrontEnd(front_end);
  board::ScheduleEvent(settings.limit, LimitReached);
  int exit_code = board::RunMachine(program);
  return {exit_code, LastMessage, EndedBy, PollingAtLimit, WriteError, KeysError};
}

}  // namespace host::frontends::headless
