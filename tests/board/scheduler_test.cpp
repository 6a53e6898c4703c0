// The machine clock's scheduler: events in time order, rescheduling from a callback, lateness,
// the context an event carries.
#include <gtest/gtest.h>

#include <vector>

#include "board/clock.h"

namespace {

// Filled in step with Lateness: entry i of both belongs to the same run.
std::vector<board::Ticks> Fired;
std::vector<board::Ticks> Lateness;

void Record(board::Ticks late) {
  Fired.push_back(board::Now());
  Lateness.push_back(late);
}

// Records before it looks at the size, so the run in progress counts and the chain ends after
// three: from 5 it goes on to 15 and 25.
void Reschedule(board::Ticks late) {
  Record(late);
  if (Fired.size() < 3) board::ScheduleEvent(board::Now() + 10, Reschedule);
}

class SchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests schedule at absolute times, so each must begin from a reset clock.
    board::ResetClock();
    Fired.clear();
    Lateness.clear();
  }
};

TEST_F(SchedulerTest, EventsRunInTimeOrderAtTheirTimes) {
  // Scheduled out of order on purpose, and the one at 200 is cancelled before time moves.
  board::ScheduleEvent(300, Record);
  board::ScheduleEvent(100, Record);
  board::EventId cancelled = board::ScheduleEvent(200, Record);
  board::CancelEvent(cancelled);
  board::AdvanceTo(1000);
  EXPECT_EQ(Fired, (std::vector<board::Ticks>{100, 300}));
  // The clock ends at the time asked for, not at the last event's 300.
  EXPECT_EQ(board::Now(), 1000u);
  EXPECT_EQ(board::NextEventTime(), board::NoEvent);
}

TEST_F(SchedulerTest, CallbackMayScheduleAgainWithinTheSameAdvance) {
  board::ScheduleEvent(5, Reschedule);
  // The events at 15 and 25 do not exist yet when this call begins; it must pick them up while it
  // runs.
  board::AdvanceTo(100);
  EXPECT_EQ(Fired, (std::vector<board::Ticks>{5, 15, 25}));
}

TEST_F(SchedulerTest, EventScheduledInThePastRunsAtOnceAndIsToldItIsNotLate) {
  board::AdvanceTo(50);
  board::ScheduleEvent(10, Record);
  // Advancing to the present moves no time but runs what is due. The event asked for 10 counts as
  // due at 50, so its lateness is 0 and not 40.
  board::AdvanceTo(50);
  ASSERT_EQ(Fired.size(), 1u);
  EXPECT_EQ(Fired[0], 50u);
  EXPECT_EQ(Lateness[0], 0u);
}

TEST_F(SchedulerTest, AnEventIsHandedTheContextItWasScheduledWith) {
  struct Source {
    std::vector<board::Ticks> runs;
  } sources[2];
  auto run = [](void* context, board::Ticks) {
    static_cast<Source*>(context)->runs.push_back(board::Now());
  };
  // The two sources' times interleave and their order of scheduling is mixed, so a context paired
  // with the wrong event would show in the lists.
  board::ScheduleEvent(40, run, &sources[1]);
  board::ScheduleEvent(20, Record);
  board::ScheduleEvent(30, run, &sources[0]);
  board::EventId cancelled = board::ScheduleEvent(35, run, &sources[0]);
  board::ScheduleEvent(10, run, &sources[1]);
  board::CancelEvent(cancelled);
  board::AdvanceTo(100);
  EXPECT_EQ(sources[0].runs, (std::vector<board::Ticks>{30}));
  EXPECT_EQ(sources[1].runs, (std::vector<board::Ticks>{10, 40}));
  EXPECT_EQ(Fired, (std::vector<board::Ticks>{20})) << "a bare event runs among them";
  EXPECT_EQ(board::NextEventTime(), board::NoEvent);
}

}  // namespace
