#include "platform/clock.h"

#include <cassert>

namespace platform {
namespace {

// A machine has few timed sources (timer channel, DSP, front end); a small fixed table keeps
// scheduling allocation-free, as on the model emulators.
constexpr int MaxEvents = 32;

struct Event {
  Ticks at = NoEvent;
  EventCallback callback = nullptr;
  uint64_t order = 0;  // equal times run in the order they were scheduled
};

Event Events[MaxEvents];
Ticks CurrentTime = 0;
uint64_t NextOrder = 0;

int EarliestEvent() {
  int best = -1;
  for (int i = 0; i < MaxEvents; ++i) {
    if (Events[i].callback == nullptr) continue;
    if (best < 0 || Events[i].at < Events[best].at ||
        (Events[i].at == Events[best].at && Events[i].order < Events[best].order))
      best = i;
  }
  return best;
}

}  // namespace

Ticks Now() {
  return CurrentTime;
}

void ResetClock() {
  for (Event& e : Events) e = Event{};
  CurrentTime = 0;
  NextOrder = 0;
}

EventId ScheduleEvent(Ticks at, EventCallback callback) {
  assert(callback != nullptr);
  for (int i = 0; i < MaxEvents; ++i) {
    if (Events[i].callback == nullptr) {
      Events[i] = Event{at < CurrentTime ? CurrentTime : at, callback, NextOrder++};
      return i;
    }
  }
  assert(!"event table full");
  return NoEventId;
}

void CancelEvent(EventId id) {
  if (id >= 0 && id < MaxEvents) Events[id] = Event{};
}

Ticks NextEventTime() {
  int i = EarliestEvent();
  return i < 0 ? NoEvent : Events[i].at;
}

void AdvanceTo(Ticks target) {
  for (;;) {
    int i = EarliestEvent();
    if (i < 0 || Events[i].at > target) break;
    Event due = Events[i];
    Events[i] = Event{};  // free the slot first: the callback may reschedule itself
    if (due.at > CurrentTime) CurrentTime = due.at;
    due.callback(CurrentTime - due.at);
  }
  // A callback may itself have spent time beyond the target.
  if (target > CurrentTime) CurrentTime = target;
}

}  // namespace platform
