/*
 * Maps machine ticks to steady-clock nanoseconds and back through one anchor, which ForgiveLag
 * moves when the machine is late; waits compare the clock with a deadline BeginWait took from
 * WallAt.
 */
#include "host/pacing/time_base.h"

namespace host::pacing {
namespace {

constexpr uint64_t NsPerSecond = 1'000'000'000;
// Beyond this many seconds ahead a machine time is as good as never.
constexpr board::Ticks FarAheadSeconds = board::Ticks{1} << 32;

int64_t NsOf(TimeBase::Clock::time_point wall) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(wall.time_since_epoch()).count();
}

}  // namespace

void WallTimeBase::Anchor(Clock::time_point wall, board::Ticks machine) {
  map_.Anchor(machine, NsOf(wall), NsPerSecond);
}

board::Ticks WallTimeBase::MachineAt(Clock::time_point wall) const {
  return map_.LastTickReaching(NsOf(wall));
}

TimeBase::Clock::time_point WallTimeBase::WallAt(board::Ticks machine) const {
  board::Ticks origin = map_.AnchorTick();
  // 2^32 s is about 4.3e18 ns, which still fits int64_t; later times could overflow the count.
  if (machine > origin && board::WholeSecondsFromTicks(machine - origin) >= FarAheadSeconds)
    return Clock::time_point::max();
  // After ForgiveLag the anchor lies ahead of the machine; ticks up to it are due at once.
  int64_t ns = machine <= origin ? map_.AnchorCount() : map_.CountAtOrAfter(machine);
  return Clock::time_point(
      std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns)));
}

void WallTimeBase::ForgiveLag(Clock::time_point now, board::Ticks machine_now) {
  // 500 ms behind becomes 100 ms.
  if (LagToForgive(machine_now, MachineAt(now), 0)) Anchor(now, machine_now + LagLimitTicks);
}

bool WallTimeBase::Reached(Clock::time_point now, board::Ticks until) {
  return now + Slack >= WallAt(until);
}

// No Slack here: a wait, once begun, lasts to the full deadline.
TimeBase::WaitState WallTimeBase::Check(Clock::time_point now) {
  return now >= deadline_ ? WaitState::Reached : WaitState::Waiting;
}

}  // namespace host::pacing
