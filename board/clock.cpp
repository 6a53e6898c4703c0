#include "board/clock.h"

#include <cassert>

namespace board {

namespace clock_detail {
Ticks CurrentTime = 0;
// Every platform operation advances the clock, and almost always nothing falls due: the time
// of the earliest event is kept so that such an advance costs one comparison.
Ticks EarliestAt = NoEvent;
uint64_t EventsRun = 0;
}  // namespace clock_detail

namespace {

using clock_detail::CurrentTime;
using clock_detail::EarliestAt;

// A machine has few timed sources (timer channel, DSP, front end); a small fixed table keeps
// scheduling allocation-free, as on the model emulators.
constexpr int MaxEvents = 32;

struct Event {
  Ticks at = NoEvent;
  // One of the two is set: a free slot has neither.
  ContextEventCallback callback = nullptr;
  EventCallback bare = nullptr;
  void* context = nullptr;
  uint64_t order = 0;  // equal times run in the order they were scheduled

  bool InUse() const { return callback != nullptr || bare != nullptr; }
  void Run(Ticks late) const {
    if (callback)
      callback(context, late);
    else
      bare(late);
  }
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
    if (!Events[i].InUse()) continue;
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
  while (SlotsInUse > 0 && !Events[SlotsInUse - 1].InUse()) --SlotsInUse;
}

EventId Schedule(Ticks at, const Event& event) {
  for (int i = 0; i < MaxEvents; ++i) {
    if (!Events[i].InUse()) {
      Events[i] = event;
      Events[i].at = at < CurrentTime ? CurrentTime : at;
      Events[i].order = NextOrder++;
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

}  // namespace

void ResetClock() {
  for (Event& e : Events) e = Event{};
  CurrentTime = 0;
  NextOrder = 0;
  EarliestAt = NoEvent;
  EarliestSlot = -1;
  SlotsInUse = 0;
}

EventId ScheduleEvent(Ticks at, ContextEventCallback callback, void* context) {
  assert(callback != nullptr);
  Event event;
  event.callback = callback;
  event.context = context;
  return Schedule(at, event);
}

EventId ScheduleEvent(Ticks at, EventCallback callback) {
  assert(callback != nullptr);
  Event event;
  event.bare = callback;
  return Schedule(at, event);
}

void CancelEvent(EventId id) {
  if (id < 0 || id >= MaxEvents || !Events[id].InUse()) return;
  FreeSlot(id);
  if (id == EarliestSlot) FindEarliest();
}

void clock_detail::RunDueEvents(Ticks target) {
  while (EarliestAt != NoEvent && EarliestAt <= target) {
    Event due = Events[EarliestSlot];
    FreeSlot(EarliestSlot);  // free the slot first: the callback may reschedule itself
    FindEarliest();
    if (due.at > CurrentTime) CurrentTime = due.at;
    ++clock_detail::EventsRun;
    due.Run(CurrentTime - due.at);
  }
  // A callback may itself have spent time beyond the target.
  if (target > CurrentTime) CurrentTime = target;
}

}  // namespace board
