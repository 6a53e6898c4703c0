#include "host/audio/drivers/deadline_job.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "host/audio/deadline.h"
#include "host/audio/wakeup.h"

namespace host::audio {
namespace {

// Asynchronous signals belong to the main thread's handlers; faults stay with whoever faults.
void BlockAsynchronousSignals() {
  sigset_t all;
  sigfillset(&all);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&all, fault);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

}  // namespace

std::shared_ptr<DeadlineJob> DeadlineJob::Start(std::function<void()> body) {
  std::shared_ptr<DeadlineJob> job(new DeadlineJob);
  job->fd_ = OpenWakeup();
  if (job->fd_ < 0) return nullptr;
  job->body_ = std::move(body);
  try {
    // The thread holds the job: one left behind keeps what it works on alive.
    std::thread([job] {
      BlockAsynchronousSignals();
      job->body_();
      job->body_ = nullptr;  // what it holds goes with it, not with the job's last owner
      Wake(job->fd_);
    }).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  return job;
}

DeadlineJob::~DeadlineJob() {
  if (fd_ >= 0) close(fd_);
}

bool DeadlineJob::Done() const {
  pollfd fd{fd_, POLLIN, 0};
  return poll(&fd, 1, 0) > 0;
}

bool DeadlineJob::WaitUntil(Clock::time_point deadline) const {
  return host::audio::WaitUntil(
      Deadline(deadline), [this] { return Done(); },
      [this](int left_ms) {
        pollfd fd{fd_, POLLIN, 0};
        return poll(&fd, 1, left_ms) >= 0 || errno != EINTR;
      });
}

}  // namespace host::audio
