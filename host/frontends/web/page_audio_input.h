// What the page's sound stream (the microphone, or a dropped file played into the same path)
// gives the card: the audio worklet's frames arrive in a frame ring, mixed to mono, and machine
// time maps onto them as for a live device, so that the stream paces the machine while the
// card hears it. A stream the page could not start (the microphone refused, absent or taken
// away, an audio context the browser keeps suspended) is a card that does not answer at its
// next reset, and the page's reason is the status. Worker thread (the machine's).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "host/audio/frame_ring.h"
#include "host/audio/input_source.h"
#include "host/audio/live/capture_timeline.h"
#include "host/pacing/time_base.h"

namespace host::frontends::web {

class PageAudioInput final : public audio::InputSource, public pacing::TimeBase {
 public:
  // A stream that sends nothing for this long while the machine waits on it is dead; the
  // worklet delivers every few milliseconds.
  static constexpr std::chrono::milliseconds StallLimit{750};
  // The card is let go of as the pacing's base this long after its last conversion, so that
  // the menus run by the wall clock.
  static constexpr board::Ticks IdleTicks = board::TicksFromMs(3000);
  // Where an anchor puts the machine behind the newest frame: a few of the worklet's chunks.
  static constexpr std::chrono::milliseconds AnchorMargin{60};
  // How often a wait looks at the stream, the worklet's chunk: the worker's event loop runs
  // meanwhile.
  static constexpr std::chrono::milliseconds WatchInterval{20};

  PageAudioInput();

  board::CardInput Jack() override;
  std::string Problem() override { return delivering_ ? std::string() : reason_; }
  pacing::TimeBase* Pacing() override { return this; }
  StatusFunction Status() override;

  bool Restart(board::Ticks at);
  uint8_t SampleAt(board::Ticks at);

  // Takes what the page sent: its stream's news and the frames that came. True when frames did.
  bool TakeNews();

  void Upkeep(Clock::time_point now, board::Ticks machine_now) override;
  bool Paces(Clock::time_point now) override;
  void ForgiveLag(Clock::time_point now, board::Ticks machine_now) override;
  bool Reached(Clock::time_point now, board::Ticks until) override;
  board::Ticks ReachedTicks(Clock::time_point now) override;
  void BeginWait(board::Ticks until, Clock::time_point now) override;
  WaitState Check(Clock::time_point now) override;
  Clock::time_point WakeAt() const override { return last_check_ + WatchInterval; }

 private:
  void Adopt(int generation, int rate_hz);
  void MarkDead(const std::string& reason);

  audio::FrameRing ring_;
  audio::CaptureTimeline timeline_;
  std::vector<float> chunk_;
  std::vector<float> mono_;  // one chunk of the mix on its way into the ring
  int generation_ = 0;       // the stream the ring holds; 0 for none
  int rate_hz_ = 0;
  bool delivering_ = false;
  bool anchor_due_ = false;  // a new stream: the next reset anchors on it
  int dead_generation_ = 0;  // a stream found stalled stays dead until the page starts another
  std::string name_;
  std::string reason_ = "the page has not started the sound yet";
  board::Ticks last_conversion_ = 0;
  bool converted_ = false;
  uint64_t needed_frames_ = 0;
  uint64_t seen_frames_ = 0;
  Clock::time_point last_check_{};
  Clock::time_point last_frames_{};
};

}  // namespace host::frontends::web
