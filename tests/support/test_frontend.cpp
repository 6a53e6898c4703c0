#include "tests/support/test_frontend.h"

#include <algorithm>
#include <deque>

#include "board/machine.h"
#include "board/video.h"
#include "tests/support/video_probe.h"

namespace platform::test_frontend {
namespace {

struct ScriptedKey {
  Ticks at;
  keyboard::Keystroke key;
  bool ctrl_break;
};

std::deque<ScriptedKey> Script;
EventId NextKeyEvent = NoEventId;
std::string LastMessage;
bool RecordingSettles = false;
std::vector<Snapshot> Kept;
Ticks PeriodicTo = 0;
Ticks PeriodicEvery = 0;
KeyObserver Observer = nullptr;

void Keep(int pause_ms) {
  Snapshot shot;
  shot.at = Now();
  shot.pause_ms = pause_ms;
  std::copy(VideoMemory(), VideoMemory() + shot.video.size(), shot.video.begin());
  Kept.push_back(shot);
}

void Settle(int pause_ms) {
  if (RecordingSettles) Keep(pause_ms);
}

void KeepPeriodically(Ticks) {
  Keep(0);
  if (Now() + PeriodicEvery <= PeriodicTo) ScheduleEvent(Now() + PeriodicEvery, KeepPeriodically);
}

void ScheduleNextKey();

size_t CellOffset(int column, int row) {
  return static_cast<size_t>(((row - 1) * ScreenColumns + (column - 1)) * 2);
}

std::string TextOf(const uint8_t* video, int column, int row, int length) {
  std::string text;
  for (int c = column; c < column + length && c <= ScreenColumns; ++c)
    text += static_cast<char>(video[CellOffset(c, row)]);
  return text;
}

// Each scripted key is a scheduler event, so keys land at their exact machine times also
// while the program is in a delay or a busy loop, not only while it waits for a key.
void DeliverKey(Ticks) {
  NextKeyEvent = NoEventId;
  if (Script.empty()) return;
  ScriptedKey k = Script.front();
  Script.pop_front();
  if (k.ctrl_break)
    keyboard::PressCtrlBreak();
  else
    keyboard::Push(k.key);
  if (Observer) Observer(k.key, k.ctrl_break);
  ScheduleNextKey();
}

void ScheduleNextKey() {
  if (NextKeyEvent != NoEventId || Script.empty()) return;
  NextKeyEvent = ScheduleEvent(Script.front().at, DeliverKey);
}

void Idle(Ticks until) {
  if (Script.empty() && NextKeyEvent == NoEventId) Halt(ScriptEndedExitCode, "key script ended");
  AdvanceTo(until);
}

void Shutdown(int, const std::string& message) {
  LastMessage = message;
}

void Add(ScriptedKey k) {
  if (k.at < Now()) k.at = Now();
  if (!Script.empty() && k.at < Script.back().at) k.at = Script.back().at;
  Script.push_back(k);
  ScheduleNextKey();
}

}  // namespace

void Boot(const wiring::SoundCardFitting& card) {
  Script.clear();
  NextKeyEvent = NoEventId;
  RecordingSettles = false;
  Kept.clear();
  Observer = nullptr;
  PowerOnMachine(card);
  FrontEnd fe;
  fe.idle = Idle;
  fe.settle = Settle;
  fe.shutdown = Shutdown;
  InstallFrontEnd(fe);
}

void ScriptKey(Ticks at, keyboard::Keystroke key) {
  Add({at, key, false});
}

void ScriptText(Ticks at, std::string_view text) {
  for (char c : text) Add({at, {static_cast<uint8_t>(c), 0}, false});
}

void ScriptCtrlBreak(Ticks at) {
  Add({at, {}, true});
}

void ObserveKeys(KeyObserver observer) {
  Observer = observer;
}

void TimeLimit(Ticks) {
  Halt(TimeLimitExitCode, "machine time limit reached");
}

void HaltAt(Ticks at) {
  ScheduleEvent(at, TimeLimit);
}

void RecordSettles(bool on) {
  RecordingSettles = on;
}

void RecordPeriodically(Ticks from, Ticks to, Ticks period) {
  PeriodicTo = to;
  PeriodicEvery = period;
  ScheduleEvent(from, KeepPeriodically);
}

const std::vector<Snapshot>& Snapshots() {
  return Kept;
}

std::string Snapshot::RowText(int row) const {
  return TextAt(1, row, ScreenColumns);
}

std::string Snapshot::TextAt(int column, int row, int length) const {
  return TextOf(video.data(), column, row, length);
}

uint8_t Snapshot::AttributeAt(int column, int row) const {
  return video[CellOffset(column, row) + 1];
}

std::string RowText(int row) {
  return TextAt(1, row, ScreenColumns);
}

std::string TextAt(int column, int row, int length) {
  return TextOf(VideoMemory(), column, row, length);
}

uint8_t AttributeAt(int column, int row) {
  return CellAttribute(column, row);
}

Outcome Run(void (*program)()) {
  LastMessage.clear();
  int code = RunMachine(program);
  return {code, LastMessage};
}

}  // namespace platform::test_frontend
