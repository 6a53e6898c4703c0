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
// Every platform operation advances the clock, and almost always nothing falls due: the time
// of the earliest event is kept so that such an advance costs one comparison.
Ticks EarliestAt = NoEvent;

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

void FindEarliest() {
  int i = EarliestEvent();
  EarliestAt = i < 0 ? NoEvent : Events[i].at;
}

}  // namespace

Ticks Now() {
  return CurrentTime;
}

void ResetClock() {
  for (Event& e : Events) e = Event{};
  CurrentTime = 0;
  NextOrder = 0;
  EarliestAt = NoEvent;
}

EventId ScheduleEvent(Ticks at, EventCallback callback) {
  assert(callback != nullptr);
  for (int i = 0; i < MaxEvents; ++i) {
    if (Events[i].callback == nullptr) {
      Events[i] = Event{at < CurrentTime ? CurrentTime : at, callback, NextOrder++};
      if (Events[i].at < EarliestAt) EarliestAt = Events[i].at;
      return i;
    }
  }
  assert(!"event table full");
  return NoEventId;
}

void CancelEvent(EventId id) {
  if (id < 0 || id >= MaxEvents || Events[id].callback == nullptr) return;
  bool was_earliest = Events[id].at == EarliestAt;
  Events[id] = Event{};
  if (was_earliest) FindEarliest();
}

Ticks NextEventTime() {
  return EarliestAt;
}

void AdvanceTo(Ticks target) {
  while (EarliestAt != NoEvent && EarliestAt <= target) {
    int i = EarliestEvent();
    Event due = Events[i];
    Events[i] = Event{};  // free the slot first: the callback may reschedule itself
    FindEarliest();
    if (due.at > CurrentTime) CurrentTime = due.at;
    due.callback(CurrentTime - due.at);
  }
  // A callback may itself have spent time beyond the target.
  if (target > CurrentTime) CurrentTime = target;
}

}  // namespace platform
