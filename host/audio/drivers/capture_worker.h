// One opening's whole life on a worker thread of its own: it waits for the worker before it
// to let go, probes and opens (the system's default, or a device by name), keeps the stream
// while its library's threads deliver into it, and closes it once its owner lets it go. A
// worker whose server hangs is left behind whole, and ends on its own when the server answers
// again; nothing of it is left to its owner. The owner (the machine's thread) calls these;
// the worker's own thread runs only capture_worker.cpp's body.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/audio/drivers/capture_apis.h"
#include "host/audio/drivers/deadline_job.h"

namespace host::audio::live {

class CaptureWorker {
 public:
  // Starts opening what `wanted` names (the system's default when empty), its devices probed
  // for no longer than `probe_limit`, once `before` (the worker let go last, if any) has
  // ended: two streams at once would be one too many for some devices. Null when the system
  // gives no thread.
  static std::shared_ptr<CaptureWorker> Start(const std::string& wanted,
                                              WallClock::duration probe_limit,
                                              std::shared_ptr<CaptureWorker> before);

  CaptureWorker(const CaptureWorker&) = delete;
  CaptureWorker& operator=(const CaptureWorker&) = delete;
  ~CaptureWorker();

  // The opening is over: a stream opened, or none could be.
  bool Opened() const;
  // Waits until the opening is over or `deadline` passes; true when it is over.
  bool WaitOpened(WallClock::time_point deadline) const;
  // Readable once the opening is over.
  int OpenedFd() const;
  // Once Opened: the stream, owned by the worker; null when none opened.
  OpenedStream* Capture() const;
  // Why nothing opened, or, while the opening runs, why nothing has yet: the APIs that
  // failed so far and the one that has not answered in the `waited` the caller gave it
  // ("0.4 s"), the most useful first.
  std::string Reasons(std::string_view waited = {}) const;
  // The opening has not begun: the worker before it has not let go yet.
  bool AwaitsBefore() const;

  // Lets `worker` go: it closes what it opened, now or once its opening is over, and ends.
  // Null does nothing.
  static void Release(std::shared_ptr<CaptureWorker> worker);
  // Waits until this worker, let go, has ended (and every worker before it), or `deadline`
  // passes; true when it has.
  bool WaitEnded(WallClock::time_point deadline) const;
  bool Ended() const;

 private:
  CaptureWorker() = default;
  // The worker's own thread.
  void Run(const std::string& wanted, WallClock::duration probe_limit);
  // The system's default: each API in turn, the first that opens wins, once those before it
  // that failed with their library loaded have been asked again (one may just have started);
  // a server that did not answer ends the search (it is asked again later, not passed over).
  void OpenDefault();
  OpenedStream* AskedAgainFirst(const std::vector<Api>& failed, OpenedStream* later);
  void OpenNamed(const std::string& wanted, WallClock::time_point probe_deadline);

  // How far the opening got, for the owner to read while it runs.
  mutable std::mutex lock_;
  bool awaits_before_ = true;
  std::vector<std::string> reasons_;       // of the APIs that failed so far
  std::optional<Api> trying_;              // the API being asked now
  OpenedStream* capture_ = nullptr;        // set once, when the opening is over
  std::shared_ptr<CaptureWorker> before_;  // the worker's thread alone, until it has ended
  std::atomic<bool> released_{false};
  int opened_fd_ = -1;                // made readable once the opening is over
  int release_fd_ = -1;               // made readable by Release
  std::shared_ptr<DeadlineJob> job_;  // the worker's thread: done once it has ended
};

}  // namespace host::audio::live
