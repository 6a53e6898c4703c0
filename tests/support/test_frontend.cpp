#include "tests/support/test_frontend.h"

#include <algorithm>
#include <deque>

#include "board/machine.h"
#include "board/video.h"
#include "tests/support/video_probe.h"

namespace test_frontend {
namespace {

struct ScriptedKey {
  board::Ticks at;
  board::keyboard::Keystroke key;
  bool ctrl_break;
};

std::deque<ScriptedKey> Script;
board::EventId NextKeyEvent = board::NoEventId;
std::string LastMessage;
bool RecordingSettles = false;
std::vector<Snapshot> Kept;
board::Ticks PeriodicTo = 0;
board::Ticks PeriodicEvery = 0;
KeyObserver Observer = nullptr;

void Keep(int pause_ms) {
  Snapshot shot;
  shot.at = board::Now();
  shot.pause_ms = pause_ms;
  std::copy(board::VideoMemory(), board::VideoMemory() + shot.video.size(), shot.video.begin());
  Kept.push_back(shot);
}

void Settle(int pause_ms) {
  if (RecordingSettles) Keep(pause_ms);
}

void KeepPeriodically(board::Ticks) {
  Keep(0);
  if (board::Now() + PeriodicEvery <= PeriodicTo)
    board::ScheduleEvent(board::Now() + PeriodicEvery, KeepPeriodically);
}

void ScheduleNextKey();

size_t CellOffset(int column, int row) {
  return static_cast<size_t>(((row - 1) * board::ScreenColumns + (column - 1)) * 2);
}

std::string TextOf(const uint8_t* video, int column, int row, int length) {
  std::string text;
  for (int c = column; c < column + length && c <= board::ScreenColumns; ++c)
    text += static_cast<char>(video[CellOffset(c, row)]);
  return text;
}

// Each scripted key is a scheduler event, so keys land at their exact machine times also
// while the program is in a delay or a busy loop, not only while it waits for a key.
void DeliverKey(board::Ticks) {
  NextKeyEvent = board::NoEventId;
  if (Script.empty()) return;
  ScriptedKey k = Script.front();
  Script.pop_front();
  if (k.ctrl_break)
    board::keyboard::PressCtrlBreak();
  else
    board::keyboard::Push(k.key);
  if (Observer) Observer(k.key, k.ctrl_break);
  ScheduleNextKey();
}

void ScheduleNextKey() {
  if (NextKeyEvent != board::NoEventId || Script.empty()) return;
  NextKeyEvent = board::ScheduleEvent(Script.front().at, DeliverKey);
}

void Idle(board::Ticks until) {
  if (Script.empty() && NextKeyEvent == board::NoEventId)
    board::Halt(ScriptEndedExitCode, "key script ended");
  board::AdvanceTo(until);
}

void Shutdown(int, const std::string& message) {
  LastMessage = message;
}

void Add(ScriptedKey k) {
  if (k.at < board::Now()) k.at = board::Now();
  if (!Script.empty() && k.at < Script.back().at) k.at = Script.back().at;
  Script.push_back(k);
  ScheduleNextKey();
}

}  // namespace

void Boot(const board::wiring::SoundCardFitting& card) {
  Script.clear();
  NextKeyEvent = board::NoEventId;
  RecordingSettles = false;
  Kept.clear();
  Observer = nullptr;
  board::PowerOnMachine(card);
  board::FrontEnd fe;
  fe.idle = Idle;
  fe.settle = Settle;
  fe.shutdown = Shutdown;
  board::InstallFrontEnd(fe);
}

void ScriptKey(board::Ticks at, board::keyboard::Keystroke key) {
  Add({at, key, false});
}

void ScriptText(board::Ticks at, std::string_view text) {
  for (char c : text) Add({at, {static_cast<uint8_t>(c), 0}, false});
}

void ScriptCtrlBreak(board::Ticks at) {
  Add({at, {}, true});
}

void ObserveKeys(KeyObserver observer) {
  Observer = observer;
}

void TimeLimit(board::Ticks) {
  board::Halt(TimeLimitExitCode, "machine time limit reached");
}

void HaltAt(board::Ticks at) {
  board::ScheduleEvent(at, TimeLimit);
}

void RecordSettles(bool on) {
  RecordingSettles = on;
}

void RecordPeriodically(board::Ticks from, board::Ticks to, board::Ticks period) {
  PeriodicTo = to;
  PeriodicEvery = period;
  board::ScheduleEvent(from, KeepPeriodically);
}

const std::vector<Snapshot>& Snapshots() {
  return Kept;
}

std::string Snapshot::RowText(int row) const {
  return TextAt(1, row, board::ScreenColumns);
}

std::string Snapshot::TextAt(int column, int row, int length) const {
  return TextOf(video.data(), column, row, length);
}

uint8_t Snapshot::AttributeAt(int column, int row) const {
  return video[CellOffset(column, row) + 1];
}

std::string RowText(int row) {
  return TextAt(1, row, board::ScreenColumns);
}

std::string TextAt(int column, int row, int length) {
  return TextOf(board::VideoMemory(), column, row, length);
}

uint8_t AttributeAt(int column, int row) {
  return board::CellAttribute(column, row);
}

Outcome Run(void (*program)()) {
  LastMessage.clear();
  int code = board::RunMachine(program);
  return {code, LastMessage};
}

}  // namespace test_frontend
