/*
 * Feeds the card from the page's sound and lets that sound set the machine's pace. TakeNews pulls
 * the stream's state and its waiting chunks through the bridge and mixes them to mono into ring_,
 * and timeline_ turns machine ticks into frames of that ring. A new stream passes through Adopt,
 * and until a Restart has anchored it Paces answers false. A wait is one BeginWait, then Check
 * repeated until it says Reached or Ended.
 */
#include "host/frontends/web/page_audio_input.h"

#include "host/audio/converter_level.h"
#include "host/audio/drivers/capture_stream.h"
#include "host/frontends/web/page_bridge.h"

namespace host::frontends::web {
namespace {

// The ring holds a few seconds; one chunk of the worklet's is far below this.
constexpr int RingSeconds = 4;
// Counted in floats across all channels: 65536 hold 32768 stereo frames.
constexpr int MaxChunkFloats = 1 << 16;

}  // namespace

PageAudioInput::PageAudioInput() : chunk_(MaxChunkFloats), mono_(audio::PickChunkFrames) {}

board::CardInput PageAudioInput::Jack() {
  board::CardInput jack;
  // The unary + makes a plain function pointer of a lambda without captures, so the object travels
  // as `context` and must outlive the jack.
  jack.restart = +[](void* input, board::Ticks at) {
    return static_cast<PageAudioInput*>(input)->Restart(at);
  };
  jack.sample_at = +[](void* input, board::Ticks at) {
    return static_cast<PageAudioInput*>(input)->SampleAt(at);
  };
  jack.context = this;
  return jack;
}

audio::InputSource::StatusFunction PageAudioInput::Status() {
  // The fields are read at each call, so the text follows the stream, and the function must not
  // outlive this object.
  return [this] { return delivering_ ? name_ : "no sound: " + reason_; };
}

void PageAudioInput::Adopt(int generation, int rate_hz) {
  generation_ = generation;
  rate_hz_ = rate_hz;
  ring_.Reset(static_cast<uint64_t>(rate_hz) * RingSeconds, MaxChunkFloats);
  // At 48000 Hz this is 48000 * 60 / 1000 = 2880 frames, in a ring of 192000.
  uint64_t margin = static_cast<uint64_t>(rate_hz) * AnchorMargin.count() / 1000;
  timeline_.Start(&ring_, static_cast<uint32_t>(rate_hz), margin);
  anchor_due_ = true;
  // The stall clock starts afresh, or the new stream would be judged by the old one's last frames.
  last_frames_ = Clock::now();
}

void PageAudioInput::MarkDead(const std::string& reason) {
  delivering_ = false;
  // The page may still call this stream running; the remembered number keeps TakeNews from
  // reviving it.
  dead_generation_ = generation_;
  reason_ = reason;
}

bool PageAudioInput::TakeNews() {
  bridge::StreamNews news = bridge::StreamState();
  if (news.running && news.generation != dead_generation_) {
    if (news.generation != generation_) Adopt(news.generation, news.rate_hz);
    delivering_ = true;
    name_ = news.name;
  } else if (!news.running) {
    delivering_ = false;
    reason_ = news.reason;
  }
  bool arrived = false;
  int channels = 0, generation = 0;
  while (int floats = bridge::TakeAudio(chunk_.data(), MaxChunkFloats, channels, generation)) {
    // Chunks of another stream are still taken, which empties the inbox, but never reach the ring.
    if (generation != generation_ || channels <= 0 || !delivering_) continue;
    // Mixed to mono where every live device's channels are, so the page hears as they do.
    const auto width = static_cast<uint32_t>(channels);
    const float* interleaved = chunk_.data();
    const audio::StreamCalls into_ring{+[](const float* frames, uint32_t count, void* ring) {
                                         static_cast<audio::FrameRing*>(ring)->Write(frames, count);
                                       },
                                       nullptr, &ring_};
    audio::DeliverMono(
        into_ring, static_cast<uint32_t>(floats) / width, width,
        width == audio::MonoChannels ? 0 : audio::MixEveryChannel,
        [&](uint32_t frame, uint32_t channel) { return interleaved[frame * width + channel]; },
        mono_.data(), audio::PickChunkFrames);
    arrived = true;
  }
  if (arrived) last_frames_ = Clock::now();
  return arrived;
}

bool PageAudioInput::Restart(board::Ticks at) {
  TakeNews();
  if (!delivering_) return false;
  // The first reset on a new stream fixes where machine time falls in it; later resets only
  // realign.
  if (anchor_due_)
    timeline_.Anchor(at);
  else
    timeline_.Realign(at);
  anchor_due_ = false;
  return true;
}

uint8_t PageAudioInput::SampleAt(board::Ticks at) {
  last_conversion_ = at;
  converted_ = true;
  return delivering_ ? timeline_.SampleAt(at) : audio::SilenceLevel;
}

void PageAudioInput::Upkeep(Clock::time_point, board::Ticks) {
  TakeNews();
}

bool PageAudioInput::Paces(Clock::time_point) {
  // Without converted_, the initial last_conversion_ of 0 would pass for a recent conversion while
  // the machine's clock is still low.
  return delivering_ && !anchor_due_ && converted_ && board::Now() - last_conversion_ < IdleTicks;
}

void PageAudioInput::ForgiveLag(Clock::time_point, board::Ticks machine_now) {
  timeline_.ForgiveLag(machine_now);
}

bool PageAudioInput::Reached(Clock::time_point, board::Ticks until) {
  return ring_.Written() >= timeline_.FramesNeededFor(until);
}

board::Ticks PageAudioInput::ReachedTicks(Clock::time_point) {
  return timeline_.ReachedTicks();
}

void PageAudioInput::BeginWait(board::Ticks until, Clock::time_point now) {
  needed_frames_ = timeline_.FramesNeededFor(until);
  seen_frames_ = ring_.Written();
  last_check_ = now;
}

pacing::TimeBase::WaitState PageAudioInput::Check(Clock::time_point now) {
  last_check_ = now;
  TakeNews();
  if (!delivering_) return WaitState::Ended;
  uint64_t written = ring_.Written();
  if (written >= needed_frames_) return WaitState::Reached;
  // Any growth since the last look rules out a stall; only an unchanged count is held against
  // StallLimit.
  if (written != seen_frames_) {
    seen_frames_ = written;
  } else if (now - last_frames_ > StallLimit) {
    MarkDead("the sound stopped coming from the page: reload it to hear it again");
    return WaitState::Ended;
  }
  return WaitState::Waiting;
}

}  // namespace host::frontends::web
