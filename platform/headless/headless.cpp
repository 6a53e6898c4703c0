#include "platform/headless/headless.h"

#include <deque>

#include "platform/machine.h"
#include "platform/video.h"

namespace platform::headless {
namespace {

struct ScriptedKey {
  Ticks at;
  keyboard::Keystroke key;
  bool ctrl_break;
};

std::deque<ScriptedKey> Script;
EventId NextKeyEvent = NoEventId;
std::string LastMessage;

void ScheduleNextKey();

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

void Boot() {
  Script.clear();
  NextKeyEvent = NoEventId;
  PowerOnMachine();
  FrontEnd fe;
  fe.Idle = Idle;
  fe.Shutdown = Shutdown;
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

std::string RowText(int row) {
  return TextAt(1, row, 80);
}

std::string TextAt(int column, int row, int length) {
  std::string text;
  for (int c = column; c < column + length && c <= 80; ++c)
    text += static_cast<char>(CellCharacter(c, row));
  return text;
}

uint8_t AttributeAt(int column, int row) {
  return CellAttribute(column, row);
}

Outcome Run(void (*program)()) {
  LastMessage.clear();
  int code = RunMachine(program);
  return {code, LastMessage};
}

}  // namespace platform::headless
