#include "host/audio/drivers/capture_worker.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "host/audio/deadline.h"
#include "host/audio/drivers/audio_library.h"
#include "host/audio/wakeup.h"

namespace host::audio::live {
namespace {

bool Readable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return poll(&ready, 1, 0) > 0;
}

}  // namespace

std::shared_ptr<CaptureWorker> CaptureWorker::Start(const std::string& wanted,
                                                    WallClock::duration probe_limit,
                                                    std::shared_ptr<CaptureWorker> before) {
  std::shared_ptr<CaptureWorker> worker(new CaptureWorker);
  worker->opened_fd_ = OpenWakeup();
  worker->release_fd_ = OpenWakeup();
  if (worker->opened_fd_ < 0 || worker->release_fd_ < 0) return nullptr;
  worker->before_ = std::move(before);
  // The thread holds the worker until it ends: one left behind keeps its stream alive.
  worker->job_ =
      DeadlineJob::Start([worker, wanted, probe_limit] { worker->Run(wanted, probe_limit); });
  if (!worker->job_) return nullptr;
  return worker;
}

CaptureWorker::~CaptureWorker() {
  for (int fd : {opened_fd_, release_fd_})
    if (fd >= 0) close(fd);
}

void CaptureWorker::Run(const std::string& wanted, WallClock::duration probe_limit) {
  if (before_) {
    while (!before_->WaitEnded(WallClock::time_point::max())) {
    }
    before_.reset();  // the chain of those let go ends here
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    awaits_before_ = false;
  }
  // One let go before it began opens nothing.
  if (!released_.load(std::memory_order_acquire)) {
    if (wanted.empty())
      OpenDefault();
    else
      OpenNamed(wanted, WallClock::now() + probe_limit);
  }
  Wake(opened_fd_);
  OpenedStream* capture = Capture();
  if (capture == nullptr) return;
  // The stream runs on its library's threads until its owner lets it go.
  pollfd release{release_fd_, POLLIN, 0};
  while (!released_.load(std::memory_order_acquire)) poll(&release, 1, -1);
  capture->stream->Close();
  delete capture;
}

void CaptureWorker::OpenDefault() {
  std::vector<Api> order = DefaultOrder();
  if (order.empty()) {
    std::lock_guard<std::mutex> hold(lock_);
    reasons_ = {NoDriver};
  }
  std::vector<Api> failed;  // the APIs asked before whose library is there
  for (Api api : order) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      trying_ = api;
    }
    std::string reason;
    OpenedStream* capture = OpenDefaultOf(api, reason);
    if (capture != nullptr) capture = AskedAgainFirst(failed, capture);
    std::lock_guard<std::mutex> hold(lock_);
    trying_.reset();
    if (capture != nullptr) {
      capture_ = capture;
      return;
    }
    reasons_.push_back(reason);
    if (!reason.ends_with(LibraryMissing)) failed.push_back(api);
    // A server that hangs is still the system's default: the next API may lead into it too.
    if (IsNoAnswer(reason)) return;
  }
}

// A server that is starting can refuse its own API and answer, a moment later, through the
// one after it: pipewire-pulse for PipeWire, ALSA's pulse or jack plugin for PulseAudio or
// JACK. It refuses in more ways than one: no server running yet, a graph with no capture node
// yet, a stream it ends while its session manager starts. So every API asked before whose
// library is there is asked once more, in order, before `later` (opened through the API after
// them) is kept; the first that opens takes its place. A server that keeps refusing costs one
// more refusal, milliseconds, on an opening that found a device anyway.
OpenedStream* CaptureWorker::AskedAgainFirst(const std::vector<Api>& failed, OpenedStream* later) {
  for (Api api : failed) {
    std::string reason;
    OpenedStream* first = OpenDefaultOf(api, reason);
    if (first == nullptr) continue;
    later->stream->Close();
    delete later;
    return first;
  }
  return later;
}

void CaptureWorker::OpenNamed(const std::string& wanted, WallClock::time_point probe_deadline) {
  std::string error;
  OpenedStream* capture = live::OpenNamed(wanted, probe_deadline, error);
  std::lock_guard<std::mutex> hold(lock_);
  capture_ = capture;
  if (capture == nullptr) reasons_ = {error};
}

bool CaptureWorker::Opened() const {
  return Readable(opened_fd_);
}

bool CaptureWorker::WaitOpened(WallClock::time_point deadline) const {
  return WaitUntil(
      Deadline(deadline), [this] { return Opened(); },
      [this](int left_ms) {
        pollfd fd{opened_fd_, POLLIN, 0};
        return poll(&fd, 1, left_ms) >= 0 || errno != EINTR;
      });
}

int CaptureWorker::OpenedFd() const {
  return opened_fd_;
}

OpenedStream* CaptureWorker::Capture() const {
  std::lock_guard<std::mutex> hold(lock_);
  return capture_;
}

std::string CaptureWorker::Reasons(std::string_view waited) const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::string> reasons = reasons_;
  if (trying_) reasons.push_back(NotAnsweredYet(*trying_, waited));
  return JoinMostUsefulFirst(std::move(reasons));
}

bool CaptureWorker::AwaitsBefore() const {
  std::lock_guard<std::mutex> hold(lock_);
  return awaits_before_;
}

void CaptureWorker::Release(std::shared_ptr<CaptureWorker> worker) {
  if (!worker) return;
  worker->released_.store(true, std::memory_order_release);
  Wake(worker->release_fd_);
}

bool CaptureWorker::WaitEnded(WallClock::time_point deadline) const {
  return job_->WaitUntil(deadline);
}

bool CaptureWorker::Ended() const {
  return job_->Done();
}

}  // namespace host::audio::live
