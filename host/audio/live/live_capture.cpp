#include "host/audio/live/live_capture.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <utility>

#include "host/audio/converter_level.h"

namespace host::audio::live {
namespace {

using namespace std::chrono_literals;

// The anchor puts the machine two periods and some scheduling jitter behind the newest frame,
// so that a late period does not stall it at once; a server that delivers in longer blocks
// gets a margin of a block.
constexpr uint32_t AnchorPeriods = 2;
constexpr uint32_t JitterMs = 5;
constexpr uint32_t MsPerSecond = 1000;
constexpr int64_t NsPerSecond = 1'000'000'000;
// A reset waits this long for a device to open (or for the last stream to let go): a local
// server answers in milliseconds (3 to 25 ms measured), and a session's first screen comes
// within the bound of a key at the pluck prompt. A server that has not answered by then is no
// card for this reset; its opening goes on, for the next reset to take up.
constexpr auto ResetWaitLimit = 400ms;
// An opening probes named devices for no longer than this; the server checks give up at 1 s.
constexpr auto ProbeLimit = 1100ms;
// While the program samples a dead device, it is tried again this often, in the background:
// a server that comes back is heard within about a quarter of a second whichever it is, and
// a try that finds no server costs a few milliseconds of a worker's thread.
constexpr auto RetryInterval = 250ms;
// How often the pacer's turn looks at the retry of a dead device the card converts from.
constexpr board::Ticks RetryCheckTicks = board::TicksFromMs(10);
// A card with no conversion for this long lets its device go (longer than the 2 s a verdict
// stays on the screen, so a session does not close it between its parts).
constexpr board::Ticks IdleCloseTicks = board::TicksFromMs(3000);
// A program captures while it converts again and again with no test for a key between: it
// tests once between two conversions while it waits for a pluck, and nothing while a capture
// runs (a conversion every quarter of a millisecond). A conversion this long ago ends it.
constexpr uint64_t CaptureConversions = 8;
constexpr board::Ticks CaptureGapTicks = board::TicksFromMs(5);
// A stream's first quarter of a second of frames is its start.
constexpr uint32_t StartFramesPerSecond = 4;
// What the status adds to the device's name after a capture that lost audio, until the next
// capture: short, so that the name and the level before it still fit the row.
constexpr const char* LostInTheCapture = ": audio lost, pluck again";
// Closing at exit waits no longer than this, and once: the process ends within half a second
// of a signal whatever its server does.
constexpr auto ExitCloseLimit = 250ms;

uint64_t BaseMarginFrames(uint32_t rate_hz, uint32_t period_frames) {
  uint64_t margin =
      uint64_t{AnchorPeriods} * period_frames + uint64_t{JitterMs} * rate_hz / MsPerSecond;
  // Never less than the pacing's own lookahead: a fresh anchor lets the machine go on at once.
  uint64_t lookahead = PacingLookaheadTicks * rate_hz / board::TimerClockHz + 2;
  return std::max(margin, lookahead);
}

// How long the reset waited, as its reasons say it ("0.4 s").
std::string ResetWaitText() {
  char text[16];
  std::snprintf(text, sizeof text, "%g s", std::chrono::duration<double>(ResetWaitLimit).count());
  return text;
}

// Why an opening that the reset gave up on has opened nothing yet: the APIs that failed and
// the one being asked, or, while devices are still probed by name, the servers' silence.
std::string ReasonsSoFar(const CaptureWorker& worker) {
  std::string reasons = worker.Reasons(ResetWaitText());
  return reasons.empty() ? "the sound servers did not answer within " + ResetWaitText() : reasons;
}

}  // namespace

WallClock::duration SilenceLimit(bool arrived, WallClock::duration since_first,
                                 WallClock::duration longest_gap) {
  if (!arrived || since_first < WarmUp) return FirstArrivalLimit;
  WallClock::duration limit = SilenceGapFactor * longest_gap;
  return std::clamp<WallClock::duration>(limit, StallLimit, LongestSilenceLimit);
}

// --- The worker: opened, taken up, let go.

// What a worker opened is closed by the worker, once let go; the next worker waits for it.
void LiveCapture::LetGo() {
  if (!worker_) return;
  if (current_ != nullptr) {
    earlier_.reanchors += timeline_.Reanchors();
    earlier_.late_reads += timeline_.LateReads();
  }
  CaptureWorker::Release(worker_);
  last_let_go_ = std::move(worker_);
  worker_.reset();
  current_ = nullptr;
  dead_ = false;
  awaiting_source_ = false;
  quiet_ = false;
}

void LiveCapture::DropCurrent() {
  if (current_ != nullptr) LetGo();
}

bool LiveCapture::OpeningUnderWay() const {
  return worker_ && current_ == nullptr;
}

bool LiveCapture::StartOpen() {
  worker_ = CaptureWorker::Start(configured_, ProbeLimit, last_let_go_);
  if (!worker_) return false;
  last_let_go_.reset();  // the new worker waits for it, and forgets it once it has ended
  return true;
}

// An opening that ended in failure before this reset (one a reset gave up on, or a retry's)
// is not this reset's answer: the reset asks again.
void LiveCapture::ForgetFailedOpen() {
  if (OpeningUnderWay() && worker_->Opened() && worker_->Capture() == nullptr) LetGo();
}

void LiveCapture::Adopt(OpenedStream* capture, board::Ticks at) {
  current_ = capture;
  dead_ = false;
  uint32_t rate = capture->stream->RateHz();
  timeline_.Start(&capture->ring, rate, BaseMarginFrames(rate, capture->stream->PeriodFrames()));
  timeline_.Anchor(at);
  last_used_ = at;
  problem_.clear();
  awaiting_source_ = capture->stream->Suspended() && capture->ring.Written() == 0;
  quiet_ = awaiting_source_;
  quiet_frames_ = 0;
  if (awaiting_source_)
    problem_ = "capture device '" + capture->name + "' was suspended and delivered nothing";
}

bool LiveCapture::MarkFailed() {
  MarkDead(std::string("failed: ") + current_->failure);
  return false;
}

// The current stream, alive and quiet, delivers again: its first frames after a quiet spell
// (a source suspended when it opened, or audio that stopped outside a capture) anchor the
// machine where it is.
bool LiveCapture::QuietEnds() {
  if (current_->ring.Written() <= quiet_frames_) return false;
  quiet_ = false;
  if (awaiting_source_) problem_.clear();
  awaiting_source_ = false;
  timeline_.Anchor(board::Now());
  return true;
}

// A dead or closed device the card converts from: the dead stream is let go, and a new one
// is opened in the background, once a second, and taken up once it delivers.
void LiveCapture::Retry(board::Ticks at) {
  DropCurrent();
  WallClock::time_point now = WallClock::now();
  if (worker_) {
    if (!worker_->Opened()) return;
    OpenedStream* capture = worker_->Capture();
    if (capture == nullptr) {
      LetGo();
      next_attempt_ = now + RetryInterval;
      return;
    }
    bool failed = capture->failed.load(std::memory_order_acquire);
    // A source suspended when it opened is a card that hears nothing yet, not a dead one.
    if (capture->ring.Written() > 0 || failed || capture->stream->Suspended()) {
      if (failed) {
        LetGo();
        next_attempt_ = now + RetryInterval;
        return;
      }
      Adopt(capture, at);
      return;
    }
    if (now - capture->opened_at < FirstArrivalLimit) return;
    LetGo();
    next_attempt_ = now + RetryInterval;
    return;
  }
  // The last stream lets go first: two at once would be one too many for some devices.
  if (last_let_go_ && last_let_go_->Ended()) last_let_go_.reset();
  if (!last_let_go_ && now >= next_attempt_) {
    next_attempt_ = now + RetryInterval;
    StartOpen();
  }
}

// True when the conversion at `at` starts a run of its own: the program tested for a key or
// paused since the last one.
bool LiveCapture::NoteConversion(board::Ticks at) {
  bool tested = key_tests_.TestedSince();
  if (tested) conversions_since_key_test_ = 0;
  ++conversions_since_key_test_;
  bool paused = at < last_sample_at_ || at - last_sample_at_ >= CaptureGapTicks;
  last_sample_at_ = at;
  return tested || paused;
}

// --- Audio lost in a capture.

void LiveCapture::StartRun(board::Ticks at) {
  uint64_t conversions = run_.conversions;
  run_ = CaptureRun{};
  run_.conversions = conversions;
  run_.stream = current_;
  run_.delivering = Delivering();
  if (!run_.delivering) return;
  run_.first_frame = timeline_.FrameAt(at);
  run_.reanchors = timeline_.Reanchors();
  run_.losses = current_->ring.Losses();
  // A loss marked just before the run began may lie after its first frame: the machine
  // reads behind the newest frames.
  uint64_t frame = current_->ring.LastLossFrame();
  if (run_.losses > 0 && static_cast<int64_t>(frame) > run_.first_frame) run_.loss_frame = frame;
}

void LiveCapture::FollowRun(board::Ticks at) {
  ++run_.conversions;
  if (run_.broke) return;
  bool delivering = Delivering();
  // The run's stream dead, quiet or let go, or another taken up in the middle of it.
  bool replaced = current_ != run_.stream && delivering;
  if ((run_.delivering && (!delivering || current_ != run_.stream)) || replaced) {
    LoseRun(false);
    return;
  }
  if (!delivering) return;  // a capture of silence from no device loses nothing
  // A stream's first frames (its anchor set afresh once they have come), or the first
  // after a source suspended when it opened, are where its audio begins, not a gap: the run
  // begins again with them.
  if (!run_.delivering ||
      current_->ring.Written() < current_->stream->RateHz() / StartFramesPerSecond) {
    StartRun(at);
    return;
  }
  if (timeline_.Reanchors() != run_.reanchors) {
    LoseRun(true);
    return;
  }
  uint64_t losses = current_->ring.Losses();
  if (losses != run_.losses) {
    run_.losses = losses;
    uint64_t frame = current_->ring.LastLossFrame();
    if (static_cast<int64_t>(frame) > run_.first_frame && !run_.loss_frame) run_.loss_frame = frame;
  }
  // A conversion reads its frame and the next one.
  if (run_.loss_frame && static_cast<int64_t>(*run_.loss_frame) <= timeline_.FrameAt(at) + 1)
    LoseRun(true);
}

void LiveCapture::LoseRun(bool stream_goes_on) {
  if (run_.conversions < CaptureConversions) return;  // the program waits for a pluck
  run_.broke = true;
  lost_shown_ = true;
  if (!lost_this_capture_) ++lost_captures_;
  lost_this_capture_ = true;
  // A stream that died has said why (MarkDead); one that goes on lost audio in between.
  if (stream_goes_on) last_loss_ = "capture device '" + current_->name + "' lost audio";
}

bool LiveCapture::BrokeAt(board::Ticks) const {
  return run_.broke;
}

bool LiveCapture::Capturing() const {
  board::Ticks now = board::Now();
  return conversions_since_key_test_ >= CaptureConversions && now >= last_sample_at_ &&
         now - last_sample_at_ < CaptureGapTicks;
}

void LiveCapture::GoQuiet(WallClock::duration silent_for) {
  OnMachineThread();
  if (!Delivering()) return;
  quiet_ = true;
  quiet_frames_ = current_->ring.Written();
  quiet_silence_ = silent_for;
  quiet_checked_ = WallClock::now();
}

// A stream that follows the system's default names what the server connected it to now,
// which a change of the default moves; any other, the device it opened.
std::string LiveCapture::HeardName() const {
  std::string heard;
  if (!current_->stream->Heard(heard)) return current_->name;
  return std::string(ApiName(current_->api)) + ": " + heard;
}

void LiveCapture::OnMachineThread() const {
  assert(std::this_thread::get_id() == machine_thread_ &&
         "a live capture's entry point off the machine thread");
}

// --- The card's side.

// A stream gone quiet (not a suspended source) is let go at a reset, and another opened: a
// server that stopped delivering is asked again.
bool LiveCapture::Usable() {
  return Alive() && !(quiet_ && !awaiting_source_);
}

bool LiveCapture::Prepare() {
  OnMachineThread();
  if (Usable()) return false;
  DropCurrent();
  ForgetFailedOpen();
  last_used_ = board::Now();
  WallClock::time_point now = WallClock::now();
  reset_deadline_ = now + ResetWaitLimit;
  return OpenAwaited(now);
}

bool LiveCapture::Restart(board::Ticks at) {
  OnMachineThread();
  lost_this_capture_ = false;
  last_used_ = at;
  run_due_ = true;
  std::optional<WallClock::time_point> prepared = reset_deadline_;
  reset_deadline_.reset();
  if (Usable()) {
    timeline_.Realign(at);
    return true;
  }
  DropCurrent();
  if (!prepared) ForgetFailedOpen();
  WallClock::time_point deadline = prepared.value_or(WallClock::now() + ResetWaitLimit);
  if (!worker_ && !StartOpen()) {
    problem_ = "cannot open a capture device: no thread to open it on";
    return false;
  }
  if (!worker_->WaitOpened(deadline)) {
    // The last stream lets go first: two at once would be one too many for some devices.
    if (worker_->AwaitsBefore())
      problem_ = "the sound server did not let go of the last stream within " + ResetWaitText();
    else
      problem_ = "no capture device could be opened (" + ReasonsSoFar(*worker_) + ")";
    return false;
  }
  if (worker_->Capture() == nullptr) {
    std::string reasons = worker_->Reasons();
    LetGo();
    problem_ =
        configured_.empty() ? "no capture device could be opened (" + reasons + ")" : reasons;
    return false;
  }
  Adopt(worker_->Capture(), at);
  return true;
}

uint8_t LiveCapture::SampleAt(board::Ticks at) {
  OnMachineThread();
  if (NoteConversion(at) || std::exchange(run_due_, false)) {
    run_.conversions = 0;
    StartRun(at);
  } else if (run_.conversions + 1 == CaptureConversions) {
    lost_shown_ = false;  // a new capture: the last one's loss is no longer the news
  }
  last_used_ = at;
  uint8_t byte = Delivering() ? timeline_.SampleAt(at) : SilenceLevel;
  FollowRun(at);
  return byte;
}

std::string LiveCapture::Problem() {
  OnMachineThread();
  Alive();  // a failure a library thread reported becomes the problem here
  std::string lost;
  if (lost_captures_ > 0)
    lost = "audio was lost during " + std::to_string(lost_captures_) +
           (lost_captures_ == 1 ? " capture" : " captures");
  if (!problem_.empty()) return Join(problem_, lost);
  if (lost_captures_ > 0) return last_loss_ + ", then came back; " + lost;
  return "";
}

std::string LiveCapture::Status() {
  OnMachineThread();
  // A stream that has gone quiet is still the device that delivers, until it is found dead.
  if (Alive()) {
    if (lost_shown_) return HeardName() + LostInTheCapture;
    return HeardName() + (!Delivering() && awaiting_source_ ? " (suspended)" : "");
  }
  return problem_;  // nothing while no device was asked for, or one was let go when idle
}

void LiveCapture::Close() {
  OnMachineThread();
  reset_deadline_.reset();
  LetGo();
  // A server that holds one close holds the next: the way out waits for it once.
  if (last_let_go_ && !close_given_up_)
    close_given_up_ = !last_let_go_->WaitEnded(WallClock::now() + ExitCloseLimit);
  last_let_go_.reset();
}

PacingCounters LiveCapture::Counters() const {
  OnMachineThread();
  PacingCounters counters = earlier_;
  if (current_ != nullptr) {
    counters.reanchors += timeline_.Reanchors();
    counters.late_reads += timeline_.LateReads();
    counters.frames = current_->ring.Written();
    counters.rate_hz = current_->stream->RateHz();
  }
  return counters;
}

// --- The pacing's side.

bool LiveCapture::Paces(WallClock::time_point now) const {
  OnMachineThread();
  bool runs = current_ != nullptr && !dead_ && !current_->failed.load(std::memory_order_acquire);
  if (runs && !(quiet_ && current_->ring.Written() <= quiet_frames_)) return true;
  bool opening =
      reset_deadline_ && now < *reset_deadline_ && !(OpeningUnderWay() && worker_->Opened());
  return opening;
}

void LiveCapture::Upkeep(WallClock::time_point now, board::Ticks machine_now) {
  OnMachineThread();
  if (Delivering()) {
    if (CloseIfIdle(machine_now)) return;
    // Widens the anchor's margin to the longest block the server has delivered in.
    uint32_t rate = current_->stream->RateHz();
    uint64_t base = BaseMarginFrames(rate, current_->stream->PeriodFrames());
    uint64_t block =
        static_cast<uint64_t>(current_->longest_gap_ns.load(std::memory_order_relaxed)) * rate /
        NsPerSecond;
    timeline_.SetMargin(std::max(base, block + uint64_t{JitterMs} * rate / MsPerSecond));
    return;
  }
  if (Alive()) {  // quiet: let go when idle, dead once silent for its limit
    if (CloseIfIdle(machine_now) || awaiting_source_) return;
    WallClock::duration gap = now - quiet_checked_;
    quiet_checked_ = now;
    // A turn long after the last (the process was stopped) does not count: the library's
    // thread gets to deliver first.
    if (gap <= MaxQuietGap) quiet_silence_ += gap;
    if (quiet_silence_ >= SilenceAllowed()) MarkDead("stopped delivering audio");
    return;
  }
  // A dead stream, or an opening that nobody took up, is let go like a stream that delivers.
  if (CloseIfIdle(machine_now)) return;
  // The card converts from a dead or closed device: the retry is looked at now and then.
  if (!ConvertsAt(machine_now) || machine_now < next_retry_check_) return;
  next_retry_check_ = machine_now + RetryCheckTicks;
  Retry(machine_now);
}

CaptureTimeline* LiveCapture::Running() {
  OnMachineThread();
  return Delivering() ? &timeline_ : nullptr;
}

uint64_t LiveCapture::Written() const {
  return current_ != nullptr && !dead_ ? current_->ring.Written() : 0;
}

FrameRing* LiveCapture::Ring() {
  return Delivering() ? &current_->ring : nullptr;
}

uint64_t LiveCapture::PeriodFrames() const {
  return current_ != nullptr && !dead_ ? current_->stream->PeriodFrames() : 0;
}

void LiveCapture::MarkDead(const std::string& reason) {
  OnMachineThread();
  if (current_ == nullptr || dead_) return;
  dead_ = true;
  problem_ = "capture device '" + HeardName() + "' " + reason;
  last_loss_ = problem_;
  if (!lost_this_capture_) ++lost_captures_;
  lost_this_capture_ = true;
  next_attempt_ = WallClock::now();
}

WallClock::duration LiveCapture::SilenceAllowed() const {
  if (current_ == nullptr) return StallLimit;
  int64_t first = current_->first_arrival_ns.load(std::memory_order_relaxed);
  auto since_first = std::chrono::nanoseconds(first == 0 ? 0 : SteadyNs() - first);
  auto longest = std::chrono::nanoseconds(current_->longest_gap_ns.load(std::memory_order_relaxed));
  return SilenceLimit(first != 0, since_first, longest);
}

// Whatever the worker holds goes: a stream that delivers, one quiet or dead, or an opening
// (a retry's, or one a reset gave up on) that nobody took up. A reset's own opening is the
// card's however long the card went unused before it.
bool LiveCapture::CloseIfIdle(board::Ticks reached) {
  OnMachineThread();
  if (!worker_ || reset_deadline_ || !IdleAt(reached)) return false;
  LetGo();
  return true;
}

// No use yet is no conversion: a card that has never been reset opens nothing.
bool LiveCapture::ConvertsAt(board::Ticks at) const {
  return last_used_ && at >= *last_used_ && at - *last_used_ < RetryCheckTicks;
}

bool LiveCapture::IdleAt(board::Ticks at) const {
  return !last_used_ || (at > *last_used_ && at - *last_used_ >= IdleCloseTicks);
}

bool LiveCapture::OpenAwaited(WallClock::time_point now) {
  if (!reset_deadline_ || now >= *reset_deadline_) return false;
  if (!worker_ && !StartOpen()) return false;
  return !worker_->Opened();
}

bool LiveCapture::HoldsMachine(WallClock::time_point now) {
  OnMachineThread();
  return OpenAwaited(now);
}

int LiveCapture::HoldFd() const {
  if (!reset_deadline_) return -1;
  return OpeningUnderWay() ? worker_->OpenedFd() : -1;
}

WallClock::time_point LiveCapture::HoldUntil() const {
  return reset_deadline_.value_or(WallClock::time_point::max());
}

}  // namespace host::audio::live
