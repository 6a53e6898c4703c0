// A live input's capture and its lifecycle: its one worker (opening a stream for a reset or a
// retry, or keeping the one that delivers; capture_worker.h), the deadline a reset holds the
// machine to, the timeline that maps machine time onto the current stream's frames, and
// whether a capture lost audio (its card then stops answering). Everything here runs on the machine
// thread: the worker's thread opens and closes, the library threads write each stream's ring and
// flags. Retries are moved on by the pacer's turns (Upkeep, and Check while the machine is held),
// never by a sample read. Also the silence rule: how long a stream may send nothing before it
// counts as dead.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/clock.h"
#include "host/audio/drivers/capture_apis.h"
#include "host/audio/drivers/capture_worker.h"
#include "host/audio/frame_ring.h"
#include "host/audio/live/capture_timeline.h"
#include "host/pacing/key_tests.h"

namespace host::audio::live {

// A stream is dead after sending nothing for well over the longest wait between two of its
// deliveries, and never sooner than StallLimit: a server that delivers every 20 ms is found
// dead in a quarter of a second, one that delivers in 2 s blocks is heard. Until a stream has
// run for WarmUp, it has not shown its blocks yet and gets FirstArrivalLimit.
constexpr std::chrono::milliseconds StallLimit{250};
constexpr std::chrono::milliseconds FirstArrivalLimit{2500};
constexpr std::chrono::milliseconds WarmUp{2500};
constexpr std::chrono::milliseconds LongestSilenceLimit{8000};
constexpr int SilenceGapFactor = 3;
// Audio that stops outside a capture holds the machine no longer than this: the stream turns
// quiet, the wall clock paces the machine and the card hears silence until frames come again.
// Within a capture the machine waits for the stream's whole silence limit: a capture that
// lost audio is taken again, so nothing is gained by going on sooner.
constexpr std::chrono::milliseconds QuietLimit{90};
// A quiet stream's silence counts the pacer's turns no further apart than this: a longer one
// (the process was stopped) gives the library's thread its turn first.
constexpr std::chrono::milliseconds MaxQuietGap{200};

// The silence allowed to a stream that has delivered (`arrived`) since `since_first`, its
// longest wait between two deliveries being `longest_gap`.
WallClock::duration SilenceLimit(bool arrived, WallClock::duration since_first,
                                 WallClock::duration longest_gap);

// What the benchmark reports about the live stream since it was first opened.
struct PacingCounters {
  uint64_t reanchors = 0;   // the anchor moved: frames lost, or a lag let off
  uint64_t late_reads = 0;  // conversions that found their frame not yet arrived
  uint64_t frames = 0;      // frames the current stream delivered
  uint32_t rate_hz = 0;     // the current stream's rate
};

class LiveCapture {
 public:
  LiveCapture() = default;
  // What it opened is let go with it: no stream or job is left with no owner.
  ~LiveCapture() { Close(); }
  LiveCapture(const LiveCapture&) = delete;
  LiveCapture& operator=(const LiveCapture&) = delete;

  // --- The card's side (the live source's jack forwards to these; see live_input.h).
  void Configure(const std::string& device_name) { configured_ = device_name; }
  bool Prepare();
  bool Restart(board::Ticks at);
  uint8_t SampleAt(board::Ticks at);
  // Whether the capture the conversion at `at` belongs to lost audio (see CaptureRun).
  bool BrokeAt(board::Ticks at) const;
  std::string Problem();
  std::string Status();
  void Close();
  PacingCounters Counters() const;

  // --- The pacing's side (AudioTimeBase).
  // Whether the audio paces the machine at `now`: a stream delivers, or a reset's opening
  // holds the machine. No side effect.
  bool Paces(WallClock::time_point now) const;
  // The pacer's turn, before it asks anything else: a failure a library thread reported is
  // taken in, a dead or closed device that the card converts from is tried again, an idle one
  // let go (machine time `machine_now`), and the anchor's margin widened to the server's
  // blocks.
  void Upkeep(WallClock::time_point now, board::Ticks machine_now);
  // The timeline of the stream that delivers; null when none does.
  CaptureTimeline* Running();
  uint64_t Written() const;
  FrameRing* Ring();
  uint64_t PeriodFrames() const;
  // The current stream stopped delivering: the card turns silent, the pacing returns to the
  // wall clock (after a capture's hold).
  void MarkDead(const std::string& reason);
  // Whether the program captures: it converts, and has tested for no key for a while.
  bool Capturing() const;
  // The current stream has sent nothing for `silent_for` while the machine waited outside a
  // capture: the wall clock paces until it delivers again, or it is dead.
  void GoQuiet(WallClock::duration silent_for);
  // How long the current stream may send nothing before it counts as dead.
  WallClock::duration SilenceAllowed() const;
  // Lets the device go (a stream, or an opening nobody took up) when the card has had no
  // reset or conversion for a while up to machine time `reached`; true when it did.
  bool CloseIfIdle(board::Ticks reached);
  // A reset waits for its device to open (the last stream letting go first) until a
  // deadline: moves the opening on and says whether the machine is still held at `now`.
  bool HoldsMachine(WallClock::time_point now);
  // Readable when what holds the machine moves on; -1 when nothing does.
  int HoldFd() const;
  // When the machine stops being held.
  WallClock::time_point HoldUntil() const;

 private:
  // The thread that made the capture is the machine's: a debug build asserts that every entry
  // point runs on it.
  void OnMachineThread() const;

  std::string HeardName() const;
  // Asked several times a conversion, and almost always true: the look at the flags is
  // inline, the news of a failure or of frames after a quiet spell is not.
  bool Alive() {
    if (current_ == nullptr || dead_) return false;
    return !current_->failed.load(std::memory_order_acquire) || MarkFailed();
  }
  bool MarkFailed();  // the stream a library thread reported failed is dead: false
  bool Usable();
  bool Delivering() { return Alive() && (!quiet_ || QuietEnds()); }
  bool QuietEnds();
  bool OpenAwaited(WallClock::time_point now);
  void LetGo();
  void DropCurrent();
  bool OpeningUnderWay() const;
  bool StartOpen();
  void ForgetFailedOpen();
  void Adopt(OpenedStream* capture, board::Ticks at);
  void Retry(board::Ticks at);
  bool NoteConversion(board::Ticks at);
  bool ConvertsAt(board::Ticks at) const;
  bool IdleAt(board::Ticks at) const;
  void StartRun(board::Ticks at);
  void FollowRun(board::Ticks at);
  void LoseRun(bool stream_goes_on);

  std::thread::id machine_thread_ = std::this_thread::get_id();
  std::string configured_;
  // The one worker this capture has: opening (current_ null), or the one whose stream
  // delivers (current_, the worker's). The worker let go last is the next one's to wait for.
  std::shared_ptr<CaptureWorker> worker_;
  OpenedStream* current_ = nullptr;
  std::shared_ptr<CaptureWorker> last_let_go_;
  bool dead_ = false;  // the current stream failed or stalled
  CaptureTimeline timeline_;
  std::string problem_;
  std::string last_loss_;       // why audio was last lost
  uint64_t lost_captures_ = 0;  // resets after which audio was lost at least once
  bool lost_this_capture_ = false;
  // The current stream is quiet: it has delivered no frame beyond quiet_frames_, and the
  // machine goes on by the wall clock meanwhile. A source suspended when the stream opened
  // (awaiting_source_) is no stall; any other quiet stream is dead after its silence limit.
  bool quiet_ = false;
  bool awaiting_source_ = false;
  uint64_t quiet_frames_ = 0;
  WallClock::duration quiet_silence_{};
  WallClock::time_point quiet_checked_{};
  // The conversions since the program last tested for a key or paused, as the DSP made them:
  // a capture once there are CaptureConversions of them. It lost audio when what it reads
  // does not follow on: a loss marked in the ring after its first frame and reached by its
  // conversions, the anchor moved, its stream died, went quiet or another was taken up. A
  // loss before its first frame does not count. The DSP then stops answering until its
  // next reset (BrokeAt), and the status says so until the next capture.
  struct CaptureRun {
    uint64_t conversions = 0;
    const OpenedStream* stream = nullptr;  // the current one at its first conversion
    bool delivering = false;               // and whether it delivered then
    int64_t first_frame = 0;
    uint64_t reanchors = 0;
    uint64_t losses = 0;                 // the ring's, as last looked at
    std::optional<uint64_t> loss_frame;  // the first loss after its first frame, if any
    bool broke = false;
  };
  CaptureRun run_;
  bool run_due_ = false;     // a reset: the next conversion starts a run
  bool lost_shown_ = false;  // the status says the last capture lost audio
  // The program's conversions since its last test for a key, as conversions see them.
  host::pacing::KeyTestWatch key_tests_;
  uint64_t conversions_since_key_test_ = 0;
  board::Ticks last_sample_at_ = 0;
  // The card's last reset or conversion; none before its first reset.
  std::optional<board::Ticks> last_used_;
  board::Ticks next_retry_check_ = 0;
  WallClock::time_point next_attempt_{};
  PacingCounters earlier_;  // of the streams before the current one
  // A reset whose line fell waits for its opening until then; none between resets.
  std::optional<WallClock::time_point> reset_deadline_;
  // A close on the way out found its server hung: the next one does not wait for it again.
  bool close_given_up_ = false;
};

}  // namespace host::audio::live
