#include "host/frontends/web/page_front_end.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "board/bios.h"
#include "board/frontend.h"
#include "board/keyboard.h"
#include "board/machine.h"
#include "board/video.h"
#include "host/frontends/shared/cp437.h"
#include "host/frontends/web/browser_keys.h"
#include "host/frontends/web/page_bridge.h"
#include "host/pacing/pacer.h"

namespace host::frontends::web {
namespace {

using Clock = std::chrono::steady_clock;
namespace screen_lines = shared::screen_lines;

// The page draws at most this often.
constexpr auto FrameInterval = std::chrono::milliseconds(16);
// A wait sleeps no longer than this, for the host's status; a message from the page wakes it
// at once, so a key is taken as it comes.
constexpr auto LongestSleep = std::chrono::milliseconds(100);
// The host's status is looked at this often.
constexpr auto HostStatusInterval = std::chrono::milliseconds(100);
constexpr int CodePageSize = 256;
// The BIOS's cursor shape: the start line in the high byte, the end line in the low, each in
// its low five bits.
constexpr int CursorStartShift = 8;
constexpr uint16_t CursorLineMask = 0x1F;

Settings Chosen;
pacing::Pacer Pacing;
screen_lines::LineTracker Tracker;
std::array<uint8_t, board::ScreenImageBytes> Posted{};
bridge::CursorShown PostedCursor;
bool AnyPosted = false;
Clock::time_point NextFrame{};
Clock::time_point NextHostStatus{};
std::string LastHostStatus;

bridge::CursorShown CurrentCursor() {
  bridge::CursorShown cursor;
  uint16_t shape = board::bios::CursorShape();
  cursor.visible = (shape & board::bios::CursorHiddenBit) == 0;
  cursor.start_line = (shape >> CursorStartShift) & CursorLineMask;
  cursor.end_line = shape & CursorLineMask;
  cursor.row = std::clamp(board::bios::CursorRow(), 0, board::ScreenRows - 1);
  cursor.column = std::clamp(board::bios::CursorColumn(), 0, board::ScreenColumns - 1);
  return cursor;
}

void PostScreenIfChanged() {
  const uint8_t* video = board::VideoMemory();
  bridge::CursorShown cursor = CurrentCursor();
  if (AnyPosted && cursor == PostedCursor && std::memcmp(video, Posted.data(), Posted.size()) == 0)
    return;
  std::memcpy(Posted.data(), video, Posted.size());
  PostedCursor = cursor;
  AnyPosted = true;
  bridge::PostScreen(video, static_cast<int>(Posted.size()), cursor);
}

void TakeKeys() {
  bridge::KeyMessage message;
  while (bridge::TakeKey(message)) {
    for (const shared::KeyEvent& event :
         browser_keys::KeyEventsOf(message.key, message.modifiers)) {
      if (event.kind == shared::KeyEvent::Kind::CtrlBreak)
        board::keyboard::PressCtrlBreak();
      else if (event.kind == shared::KeyEvent::Kind::Keystroke)
        board::keyboard::Push(event.key);
    }
  }
}

void LookAtHostStatus(Clock::time_point now) {
  if (!Chosen.host_status || now < NextHostStatus) return;
  NextHostStatus = now + HostStatusInterval;
  std::string status = Chosen.host_status();
  if (status == LastHostStatus) return;
  LastHostStatus = status;
  bridge::PostStatus(status);
}

// A frame's worth of the page's business: its keys, the screen, the status.
void FrameDue(Clock::time_point now) {
  if (now < NextFrame) return;
  NextFrame = now + FrameInterval;
  TakeKeys();
  PostScreenIfChanged();
  LookAtHostStatus(now);
}

bool Attend(Clock::time_point now, bool until_key) {
  FrameDue(now);
  return until_key && board::keyboard::Available();
}

// The worker's event loop runs meanwhile: the page's keys and audio come in, and end the
// sleep. Whatever the machine drew before it is posted after it.
bool Sleep(Clock::time_point wake, int) {
  Clock::time_point now = Clock::now();
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now);
  bridge::Yield(static_cast<int>(std::clamp<int64_t>(left.count(), 0, LongestSleep.count())));
  NextFrame = std::min(NextFrame, Clock::now());
  return false;
}

void Service() {
  FrameDue(Clock::now());
  bridge::PostLines(Tracker.Running(board::VideoMemory()));
}

void Idle(board::Ticks until) {
  Pacing.Idle(until);
}

void Pace(board::Ticks until) {
  Pacing.Pace(until);
}

void Settle(int pause_ms) {
  PostScreenIfChanged();
  if (screen_lines::ReaderSettles(pause_ms))
    bridge::PostLines(Tracker.Settled(board::VideoMemory()));
}

void Shutdown(int exit_code, const std::string& message) {
  PostScreenIfChanged();
  // The program's own end leaves its last words (the farewell), as --lines writes them.
  if (exit_code == 0) bridge::PostLines(Tracker.Settled(board::VideoMemory()));
  std::string said = message;
  std::string problem = Chosen.problem ? Chosen.problem() : std::string();
  if (!problem.empty()) said += (said.empty() ? "" : "\n") + problem;
  bridge::PostEnded(exit_code, said);
}

}  // namespace

void Start(const Settings& settings, pacing::TimeBase* audio) {
  Chosen = settings;
  Tracker.Reset(settings.cues);
  AnyPosted = false;
  LastHostStatus.clear();
  char32_t glyphs[CodePageSize];
  for (int code = 0; code < CodePageSize; ++code)
    glyphs[code] = shared::cp437::GlyphOf(static_cast<uint8_t>(code));
  bridge::PostGlyphs(glyphs, CodePageSize);
  pacing::WaitHooks hooks;
  hooks.attend = Attend;
  hooks.sleep = Sleep;
  Pacing.Start(Clock::now(), board::Now(), hooks, audio);
  board::FrontEnd front_end;
  front_end.service = Service;
  front_end.idle = Idle;
  front_end.pace = Pace;
  front_end.settle = Settle;
  front_end.shutdown = Shutdown;
  board::InstallFrontEnd(front_end);
}

}  // namespace host::frontends::web
