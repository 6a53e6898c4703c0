// Inside the live input: the one capture that is open, shared by the device side
// (live_input.cpp) and the pacing side (live_pacing.cpp). Main thread only, except where a
// member says otherwise.
#pragma once

#include <string>

#include "platform/audio/capture_timeline.h"
#include "platform/audio/frame_wakeup.h"
#include "platform/audio/live_pacing.h"

namespace platform::audio::live::state {

// The timeline of the capture that runs; null when none runs (closed, failed, dead).
CaptureTimeline* Running();
// Written frames of the capture that runs, 0 when none does.
uint64_t Written();

FrameWakeup& Wakeup();

// The capture stopped delivering: SampleAt turns silent, pacing returns to the wall clock.
void MarkDead(const std::string& reason);

// How long the current capture may send nothing before it counts as dead (SilenceLimit).
WallClock::duration SilenceAllowed();
// Widens the anchor's margin to the longest block the server has delivered in.
void AdaptMargin();
// Lets the device go when the card has had no conversion for a while; true when it did.
bool CloseIfIdle();

}  // namespace platform::audio::live::state
