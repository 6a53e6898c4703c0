// Library calls that may never return (a sound server that stopped answering holds its
// clients), run on threads of their own so that the caller waits only as long as it chooses.
// A job that overruns its wait is left behind: it finishes, or not, on its own thread, and
// its result is there for whoever looks later. Worker threads block the signals the program
// acts on, as do the threads a library starts from them, so the main thread gets them all.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace host::audio {

class DeadlineJob {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `body` on a new detached thread; null when the system gives no thread.
  static std::shared_ptr<DeadlineJob> Start(std::function<void()> body);

  ~DeadlineJob();
  DeadlineJob(const DeadlineJob&) = delete;
  DeadlineJob& operator=(const DeadlineJob&) = delete;

  bool Done() const;
  // Waits until the job is done or `deadline` passes; a signal that arrives meanwhile ends
  // the wait too (the program has something to do). True when the job is done.
  bool WaitUntil(Clock::time_point deadline) const;
  // Readable once the job is done.
  int Fd() const { return fd_; }

 private:
  DeadlineJob() = default;
  std::function<void()> body_;
  int fd_ = -1;
};

}  // namespace host::audio
