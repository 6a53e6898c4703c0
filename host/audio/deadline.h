// The one way the live input waits for something up to a deadline: a worker for a server's
// answer, a probe for its loop's round trip, an owner for a worker. Whoever waits says how
// to wait a while (its library's loop, a descriptor); the deadline, what is left of it and
// when the wait ends are said here alone. Runs on whichever thread waits.
#pragma once

#include <algorithm>
#include <chrono>
#include <climits>

namespace host::audio {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Deadline(Clock::time_point at) : at_(at) {}
  static Deadline In(std::chrono::milliseconds limit) { return Deadline(Clock::now() + limit); }
  static Deadline Never() { return Deadline(Clock::time_point::max()); }

  Clock::time_point At() const { return at_; }
  bool Passed() const { return Clock::now() >= at_; }
  // What is left, in whole milliseconds rounded up (a wait of this long never ends before the
  // deadline); 0 once it passed, INT_MAX for one that never comes.
  int LeftMs() const {
    if (at_ == Clock::time_point::max()) return INT_MAX;
    Clock::time_point now = Clock::now();
    if (now >= at_) return 0;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(at_ - now).count();
    return static_cast<int>(std::min<long long>(left, INT_MAX));
  }

 private:
  Clock::time_point at_;
};

// Waits until done() or the deadline. `wait(ms)` waits at most `ms` milliseconds for
// something to happen (INT_MAX: as long as it takes) and says false when the wait must end
// at once (a signal, a failure of the loop, a timer that marks the deadline). True when
// done() holds at the end.
template <typename Done, typename Wait>
bool WaitUntil(const Deadline& deadline, Done done, Wait wait) {
  while (!done()) {
    int left = deadline.LeftMs();
    if (left == 0 || !wait(left)) return done();
  }
  return true;
}

}  // namespace host::audio
