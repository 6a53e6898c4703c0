#include "host/frontends/shared/signal_pipe.h"

#include <fcntl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

namespace host::frontends::shared::signals {
namespace {

// The signals whose default action ends the process, but for the crashes, the ones ignored
// (below) and the real-time ones (a range known at run time): each ends the tuner through its
// loop, the terminal put back; an alarm from outside too, told apart from the watchdog's own.
// The first four are caught whatever was set for them; the others only where their default
// is still in force, so that a library that uses one for itself keeps it.
constexpr int TerminationSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int OtherFatalSignals[] = {
    SIGUSR1,   SIGUSR2, SIGPROF, SIGVTALRM, SIGIO, SIGXCPU,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// A fault of the program, or a signal that stands for one (a breakpoint, a bad system call):
// the terminal back, then the signal's own default course, for the post-mortem.
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// Ignored: a write they would end the process at fails instead (EPIPE, EFBIG), and the one that
// failed says why in the tuner's own words (a closed pipe, "File too large").
constexpr int IgnoredSignals[] = {SIGPIPE, SIGXFSZ};
constexpr int ResizeSignal = SIGWINCH;
constexpr int StopSignal = SIGTSTP;
constexpr int ContinueSignal = SIGCONT;
// The real-time signals end a process by default too; glibc keeps a few below SIGRTMIN for
// itself, and SIGRTMIN and SIGRTMAX are known only at run time.
constexpr size_t MaxRealTimeSignals = 64;
constexpr size_t HandledCount = std::size(TerminationSignals) + std::size(OtherFatalSignals) +
                                std::size(CrashSignals) + std::size(IgnoredSignals) +
                                MaxRealTimeSignals + 3;  // + resize, stop and continue

// A fatal signal the loop has not acted on by then ends the process from the watchdog: the
// program is blocked somewhere (an open, a write to a reader that does not read, a library's
// call) and would never look at its flag.
constexpr long WatchdogNs = 1'000'000'000;
// The handler-side restore writes to a terminal that may read nothing: it gets this long.
constexpr long RestoreNs = 200'000'000;
constexpr long NsPerSecond = 1'000'000'000;
constexpr int WatchdogSignal = SIGALRM;
// The value the watchdog's timer sends with its signal, which no kill() can.
constexpr int WatchdogMark = 0x51a7;

constexpr size_t MaxEmergencyBytes = 256;

volatile sig_atomic_t PendingFatal = 0;
volatile sig_atomic_t PendingResize = 0;
volatile sig_atomic_t PendingStop = 0;
volatile sig_atomic_t PendingContinue = 0;
// The signal the process is ending by, for the watchdog's status; set before it is armed.
volatile sig_atomic_t EndingSignal = 0;
// The handler-side restore has begun: a watchdog that fires now (its write to a terminal that
// does not read blocked) ends the process at once.
volatile sig_atomic_t Restoring = 0;
struct sigaction PreviousWatchdogAction;
volatile sig_atomic_t WatchdogCaught = 0;
timer_t WatchdogTimer;
volatile sig_atomic_t HaveWatchdogTimer = 0;
// The watchdog is armed: an alarm of its own may come (alarm()'s, without a timer of its own).
volatile sig_atomic_t WatchdogArmed = 0;

// Async-signal-safe. Without a timer of its own (none could be made), alarm's whole second.
void ArmWatchdog(long ns) {
  WatchdogArmed = 1;
  if (!HaveWatchdogTimer) {
    alarm(static_cast<unsigned>((ns + NsPerSecond - 1) / NsPerSecond));
    return;
  }
  struct itimerspec due {};
  due.it_value.tv_sec = ns / NsPerSecond;
  due.it_value.tv_nsec = ns % NsPerSecond;
  timer_settime(WatchdogTimer, 0, &due, nullptr);
}

void DisarmWatchdog() {
  WatchdogArmed = 0;
  if (HaveWatchdogTimer) {
    struct itimerspec off {};
    timer_settime(WatchdogTimer, 0, &off, nullptr);
  }
  alarm(0);
}
int WakePipe[2] = {-1, -1};

struct termios EmergencyModes;
volatile sig_atomic_t HaveEmergencyModes = 0;
volatile sig_atomic_t EmergencyModesFd = STDIN_FILENO;
char EmergencyBytes[MaxEmergencyBytes];
volatile sig_atomic_t EmergencyLength = 0;
volatile sig_atomic_t EmergencyFd = STDOUT_FILENO;

struct Saved {
  int signo;
  struct sigaction action;
};
Saved Previous[HandledCount];
size_t PreviousCount = 0;

void Wake() {
  const char byte = 0;
  if (WakePipe[1] >= 0) {
    // A full pipe already holds a wakeup; nothing is lost by failing.
    [[maybe_unused]] ssize_t ignored = write(WakePipe[1], &byte, 1);
  }
}

// Async-signal-safe: write and tcsetattr only, from data prepared beforehand. From the
// background it leaves the terminal alone: it is not in our modes, and it shows another job.
// The modes go first: the write may block on a terminal that reads nothing, and the watchdog,
// armed before it, bounds it.
void RestoreFromHandler(int signo) {
  EndingSignal = signo;
  Restoring = 1;
  ArmWatchdog(RestoreNs);
  if (InBackground()) return;
  if (HaveEmergencyModes) tcsetattr(EmergencyModesFd, TCSANOW, &EmergencyModes);
  if (EmergencyLength > 0) {
    // A terminal that takes nothing (a non-blocking descriptor says so at once) drops what
    // it still holds of the picture, which makes room for the bytes that give it back.
    size_t length = static_cast<size_t>(EmergencyLength);
    if (write(EmergencyFd, EmergencyBytes, length) < 0 && errno == EAGAIN) {
      tcflush(EmergencyFd, TCOFLUSH);
      [[maybe_unused]] ssize_t ignored = write(EmergencyFd, EmergencyBytes, length);
    }
  }
}

void OnFatal(int signo);

// The watchdog's own alarm comes from its timer, with its mark (or, without a timer of its own,
// from the kernel while it is armed); any other SIGALRM was sent from outside and is a fatal
// signal like the others.
bool FromWatchdog(const siginfo_t* info) {
  if (!WatchdogArmed) return false;
  if (info == nullptr) return true;
  if (info->si_code == SI_TIMER) return info->si_value.sival_int == WatchdogMark;
  return !HaveWatchdogTimer && info->si_code == SI_KERNEL;
}

// Installed with SA_NODEFER, so that it fires again inside its own blocked restore.
void OnAlarm(int, siginfo_t* info, void*) {
  if (!FromWatchdog(info)) {
    OnFatal(WatchdogSignal);
    return;
  }
  if (!Restoring) RestoreFromHandler(EndingSignal);
  _exit(SignalExitBase + EndingSignal);
}

// A second fatal signal while the first is unhandled ends the process at once, with the
// first one's status: that is the one the loop was ending by.
void OnFatal(int signo) {
  int saved_errno = errno;
  if (PendingFatal != 0 || InBackground()) {
    int ending = PendingFatal != 0 ? PendingFatal : signo;
    RestoreFromHandler(ending);
    _exit(SignalExitBase + ending);
  }
  EndingSignal = signo;
  PendingFatal = signo;
  ArmWatchdog(WatchdogNs);
  Wake();
  errno = saved_errno;
}

void OnResize(int) {
  int saved_errno = errno;
  PendingResize = 1;
  Wake();
  errno = saved_errno;
}

// A stop is taken in the loop, once the terminal is given back; SIGSTOP cannot be caught, and
// what follows it is only the SIGCONT.
void OnStop(int) {
  int saved_errno = errno;
  PendingStop = 1;
  Wake();
  errno = saved_errno;
}

void OnContinue(int) {
  int saved_errno = errno;
  PendingContinue = 1;
  Wake();
  errno = saved_errno;
}

// Installed with SA_RESETHAND: once the terminal is back, the signal is raised again and
// takes its default course (a core dump, for the post-mortem).
void OnCrash(int signo) {
  RestoreFromHandler(signo);
  DisarmWatchdog();
  raise(signo);
}

// Whether `signo` still has its default action.
bool AtDefault(int signo) {
  struct sigaction current {};
  return sigaction(signo, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
         (current.sa_flags & SA_SIGINFO) == 0;
}

bool Catch(int signo, void (*handler)(int), int flags, std::string& error) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  Saved& saved = Previous[PreviousCount];
  if (sigaction(signo, &action, &saved.action) != 0) {
    error = std::string("cannot catch signal ") + strsignal(signo) + ": " + std::strerror(errno);
    return false;
  }
  saved.signo = signo;
  ++PreviousCount;
  return true;
}

}  // namespace

bool Install(std::string& error, int modes_fd) {
  PendingFatal = 0;
  PendingResize = 0;
  EndingSignal = 0;
  Restoring = 0;
  EmergencyLength = 0;
  EmergencyModesFd = modes_fd;
  HaveEmergencyModes = tcgetattr(modes_fd, &EmergencyModes) == 0;
  if (pipe2(WakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  // The watchdog stays after Uninstall while a fatal signal is pending, so it is kept apart.
  struct sigaction watchdog;
  std::memset(&watchdog, 0, sizeof watchdog);
  watchdog.sa_sigaction = OnAlarm;
  watchdog.sa_flags = SA_NODEFER | SA_SIGINFO;
  sigemptyset(&watchdog.sa_mask);
  if (!HaveWatchdogTimer) {
    struct sigevent event {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = WatchdogSignal;
    event.sigev_value.sival_int = WatchdogMark;
    HaveWatchdogTimer = timer_create(CLOCK_MONOTONIC, &event, &WatchdogTimer) == 0;
  }
  DisarmWatchdog();  // a watchdog left armed by an earlier run in this process
  if (sigaction(WatchdogSignal, &watchdog, WatchdogCaught ? nullptr : &PreviousWatchdogAction) !=
      0) {
    error = std::string("cannot catch signal ") + strsignal(WatchdogSignal) + ": " +
            std::strerror(errno);
    return false;
  }
  WatchdogCaught = 1;
  // Without SA_RESTART: a call the program is blocked in returns EINTR, and the flag is seen.
  bool ok = true;
  for (int signo : TerminationSignals) ok = ok && Catch(signo, OnFatal, 0, error);
  for (int signo : OtherFatalSignals) {
    if (AtDefault(signo)) ok = ok && Catch(signo, OnFatal, 0, error);
  }
  ok = ok && Catch(ResizeSignal, OnResize, SA_RESTART, error);
  ok = ok && Catch(StopSignal, OnStop, SA_RESTART, error);
  ok = ok && Catch(ContinueSignal, OnContinue, SA_RESTART, error);
  for (int signo : CrashSignals) ok = ok && Catch(signo, OnCrash, SA_RESETHAND, error);
  for (int signo : IgnoredSignals) ok = ok && Catch(signo, SIG_IGN, 0, error);
  for (int signo = SIGRTMIN; ok && signo <= SIGRTMAX; ++signo) {
    if (PreviousCount == HandledCount) break;
    if (AtDefault(signo)) ok = Catch(signo, OnFatal, 0, error);
  }
  if (!ok) Uninstall();
  return ok;
}

void Uninstall() {
  // The terminal is given back by now: a watchdog still to fire has only the process to end,
  // which may yet block on its way out (a sound server that does not answer).
  EmergencyLength = 0;
  HaveEmergencyModes = 0;
  while (PreviousCount > 0) {
    --PreviousCount;
    sigaction(Previous[PreviousCount].signo, &Previous[PreviousCount].action, nullptr);
  }
  if (WatchdogCaught && PendingFatal == 0) {
    sigaction(WatchdogSignal, &PreviousWatchdogAction, nullptr);
    WatchdogCaught = 0;
  }
  for (int& fd : WakePipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

int WakeFd() {
  return WakePipe[0];
}

void DrainWakeups() {
  char bytes[MaxEmergencyBytes];
  while (read(WakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

int FatalSignal() {
  return PendingFatal;
}

bool TakeResize() {
  if (!PendingResize) return false;
  PendingResize = 0;
  return true;
}

bool TakeStop() {
  if (!PendingStop) return false;
  PendingStop = 0;
  return true;
}

bool TakeContinue() {
  if (!PendingContinue) return false;
  PendingContinue = 0;
  return true;
}

void StopNow() {
  // SIGSTOP rather than SIGTSTP's own default: the kernel discards a stop signal to a process
  // group that no shell's job control watches (a program started by a script, a terminal
  // multiplexer's command), and the SIGTSTP would then be lost.
  raise(SIGSTOP);
}

bool InBackground() {
  pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground != -1 && foreground != getpgrp();
}

void SetEmergencyRestore(const std::string& bytes, int fd) {
  EmergencyLength = 0;
  EmergencyFd = fd >= 0 ? fd : STDOUT_FILENO;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  size_t length = std::min(bytes.size(), MaxEmergencyBytes);
  std::memcpy(EmergencyBytes, bytes.data(), length);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  EmergencyLength = static_cast<sig_atomic_t>(length);
}

}  // namespace host::frontends::shared::signals
