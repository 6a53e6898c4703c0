#include "platform/clock.h"

#include <cassert>

namespace platform {

namespace clock_detail {
Ticks CurrentTime = 0;
// Every platform operation advances the clock, and almost always nothing falls due: the time
// of the earliest event is kept so that such an advance costs one comparison.
Ticks EarliestAt = NoEvent;
}  // namespace clock_detail

namespace {

using clock_detail::CurrentTime;
using clock_detail::EarliestAt;

// A machine has few timed sources (timer channel, DSP, front end); a small fixed table keeps
// scheduling allocation-free, as on the model emulators.
constexpr int MaxEvents = 32;

struct Event {
  Ticks at = NoEvent;
  EventCallback callback = nullptr;
  uint64_t order = 0;  // equal times run in the order they were scheduled
};

Event Events[MaxEvents];
uint64_t NextOrder = 0;
// The slot of the earliest event, so that running it needs no search.
int EarliestSlot = -1;
// One past the highest slot in use: a scan stops there, since a machine keeps a few events and
// a new one takes the lowest free slot.
int SlotsInUse = 0;

int EarliestEvent() {
  int best = -1;
  for (int i = 0; i < SlotsInUse; ++i) {
    if (Events[i].callback == nullptr) continue;
    if (best < 0 || Events[i].at < Events[best].at ||
        (Events[i].at == Events[best].at && Events[i].order < Events[best].order))
      best = i;
  }
  return best;
}

void FindEarliest() {
  EarliestSlot = EarliestEvent();
  EarliestAt = EarliestSlot < 0 ? NoEvent : Events[EarliestSlot].at;
}

void FreeSlot(int i) {
  Events[i] = Event{};
  while (SlotsInUse > 0 && Events[SlotsInUse - 1].callback == nullptr) --SlotsInUse;
}

}  // namespace

void ResetClock() {
  for (Event& e : Events) e = Event{};
  CurrentTime = 0;
  NextOrder = 0;
  EarliestAt = NoEvent;
  EarliestSlot = -1;
  SlotsInUse = 0;
}

EventId ScheduleEvent(Ticks at, EventCallback callback) {
  assert(callback != nullptr);
  for (int i = 0; i < MaxEvents; ++i) {
    if (Events[i].callback == nullptr) {
      Events[i] = Event{at < CurrentTime ? CurrentTime : at, callback, NextOrder++};
      if (i >= SlotsInUse) SlotsInUse = i + 1;
      // At an equal time the earlier-scheduled event keeps its place.
      if (Events[i].at < EarliestAt) {
        EarliestAt = Events[i].at;
        EarliestSlot = i;
      }
      return i;
    }
  }
  assert(!"event table full");
  return NoEventId;
}

void CancelEvent(EventId id) {
  if (id < 0 || id >= MaxEvents || Events[id].callback == nullptr) return;
  FreeSlot(id);
  if (id == EarliestSlot) FindEarliest();
}

void clock_detail::RunDueEvents(Ticks target) {
  while (EarliestAt != NoEvent && EarliestAt <= target) {
    Event due = Events[EarliestSlot];
    FreeSlot(EarliestSlot);  // free the slot first: the callback may reschedule itself
    FindEarliest();
    if (due.at > CurrentTime) CurrentTime = due.at;
    due.callback(CurrentTime - due.at);
  }
  // A callback may itself have spent time beyond the target.
  if (target > CurrentTime) CurrentTime = target;
}

}  // namespace platform
