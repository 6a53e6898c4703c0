// The key fuzzer: seeded random key sequences through the whole program on the headless
// machine, each judged by sequence_run.h. Sequences are shared out to worker processes, so
// that a crash or a hang is caught, named by its seed and the run goes on; the same seed
// always gives the same sequences, whatever the number of workers.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "fuzz_random.h"
#include "key_sequence.h"
#include "sequence_run.h"
#include "tests/support/test_frontend.h"

namespace {

using namespace fuzz;

constexpr uint64_t DefaultSequences = 10000;
constexpr uint64_t DefaultSeed = 1;
// A sequence takes milliseconds; one that takes this long in host time has hung.
constexpr unsigned SequenceHostLimitS = 30;
// Failures reported in full; the count covers every one.
constexpr int ReportedFailures = 8;

// How the sequences ended, for the summary: the program's exit, or the script's own ends.
enum Ending { ExitedWithZero, ScriptEnded, TimeLimit, OtherEnding, EndingCount };
// Indexed by Ending, so the names must keep its order.
constexpr const char* EndingNames[EndingCount] = {"exit 0", "keys ran out", "time limit", "other"};

Ending EndingOf(int exit_code) {
  switch (exit_code) {
    case 0:
      return ExitedWithZero;
    case test_frontend::ScriptEndedExitCode:
      return ScriptEnded;
    case test_frontend::TimeLimitExitCode:
      return TimeLimit;
    default:
      return OtherEnding;
  }
}

struct Options {
  uint64_t seed = DefaultSeed;
  uint64_t sequences = DefaultSequences;
  uint64_t jobs = 1;
  bool replay = false;
  uint64_t replay_seed = 0;
};

// What a worker shares with the parent; written by the worker only.
struct WorkerSlot {
  // Set by the parent before each start and by the worker before each sequence, so it still names
  // the culprit after the worker has died. A value of at least the number of sequences means the
  // share is finished.
  std::atomic<uint64_t> next;  // index it runs now, or would run next
  // Sequences that killed their worker are counted too, by the parent.
  std::atomic<uint64_t> done;
  std::atomic<uint64_t> failures;
  // How many entries of failed are filled, at most ReportedFailures; failures goes on counting
  // beyond that.
  std::atomic<uint64_t> kept;
  uint64_t failed[ReportedFailures];
  std::atomic<uint64_t> seen[ScreenStateCount];
  std::atomic<uint64_t> ended[EndingCount];
};

// Does not return, which ParseOptions relies on after a bad argument.
void Usage() {
  std::fprintf(stderr,
               "usage: key_fuzz [--seed N] [--sequences N] [--jobs N]\n"
               "       key_fuzz --replay SEQUENCE_SEED\n");
  std::exit(2);
}

// Base 0 takes decimal and 0x numbers, so a seed can be pasted as Report prints it. errno is
// cleared first because strtoull sets it on overflow but never resets it. The tests on end refuse
// an empty text and trailing characters, as in "12x".
bool ParseNumber(const char* text, uint64_t& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text, &end, 0);
  return errno == 0 && end != text && *end == '\0';
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    uint64_t* target = nullptr;
    if (arg == "--seed") target = &options.seed;
    if (arg == "--sequences") target = &options.sequences;
    if (arg == "--jobs") target = &options.jobs;
    if (arg == "--replay") {
      options.replay = true;
      target = &options.replay_seed;
    }
    // The order matters: the value is read only once the option is known and an argument follows
    // it. The ++i also steps over the value, so the loop does not take it for an option.
    if (target == nullptr || i + 1 >= argc || !ParseNumber(argv[++i], *target)) Usage();
  }
  // The number of jobs is both the number of slots and the step between a worker's indices, so it
  // cannot be 0.
  if (options.jobs < 1) Usage();
  return options;
}

void Keep(WorkerSlot& slot, uint64_t index) {
  uint64_t kept = slot.kept.load();
  if (kept < ReportedFailures) {
    // The entry is written before kept grows, so the parent, which reads up to kept, finds only
    // filled entries.
    slot.failed[kept] = index;
    slot.kept.store(kept + 1);
  }
  slot.failures.fetch_add(1);
}

// Runs every jobs-th sequence from slot.next on: with 4 jobs, worker 1 runs 1, 5, 9 and so on.
// Since the start comes from the slot, a replacement worker goes on where the parent tells it to.
[[noreturn]] void Work(WorkerSlot& slot, const Options& options) {
  for (uint64_t index = slot.next.load(); index < options.sequences; index += options.jobs) {
    slot.next.store(index);
    // SIGALRM is not handled here, so it ends the process and HowItEnded reports a hang. alarm(0)
    // cancels it once the sequence is through.
    alarm(SequenceHostLimitS);
    SequenceResult result = RunSequence(MakeSequence(SequenceSeed(options.seed, index)));
    alarm(0);
    if (!result.passed) Keep(slot, index);
    for (int s = 0; s < ScreenStateCount; ++s) slot.seen[s].fetch_add(result.screens_seen[s]);
    slot.ended[EndingOf(result.exit_code)].fetch_add(1);
    slot.done.fetch_add(1);
  }
  // Marks the share as finished before the exit. Otherwise a failure while exiting would be blamed
  // on the last sequence.
  slot.next.store(options.sequences);
  // exit, not _exit: a sanitizer's leak check runs in each worker too.
  std::exit(0);
}

pid_t StartWorker(WorkerSlot& slot, const Options& options) {
  // Text still buffered at the fork would be copied into the child and printed a second time by
  // its exit.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("key_fuzz: fork");
    std::exit(1);
  }
  if (pid == 0) Work(slot, options);
  return pid;
}

std::string HowItEnded(int status) {
  if (WIFSIGNALED(status)) {
    int signo = WTERMSIG(status);
    if (signo == SIGALRM)
      return "took more than " + std::to_string(SequenceHostLimitS) + " s of host time: hung";
    return std::string("crashed: ") + strsignal(signo);
  }
  return "the worker exited with " + std::to_string(WEXITSTATUS(status)) +
         " (a sanitizer's report is above)";
}

// Makes the sequence again from its index, since neither the seed nor the keys are kept anywhere.
void Report(uint64_t index, const Options& options, const std::string& what) {
  uint64_t seed = SequenceSeed(options.seed, index);
  KeySequence sequence = MakeSequence(seed);
  std::printf("FAILED sequence %" PRIu64 " of seed %" PRIu64 ": replay with --replay 0x%016" PRIx64
              "\n  %s\n  %s\n",
              index, options.seed, seed, Describe(sequence).c_str(), what.c_str());
}

// Runs in this very process, with no worker and no time limit, so a crash or a hang happens right
// here, where a debugger can be attached.
int Replay(uint64_t seed) {
  KeySequence sequence = MakeSequence(seed);
  std::printf("%s\n", Describe(sequence).c_str());
  SequenceResult result = RunSequence(sequence);
  for (const auto& [at, state] : result.settles)
    std::printf("  %9.3f s  %s\n", static_cast<double>(at) / board::TimerClockHz, NameOf(state));
  std::printf("exit code %d\n%s\n", result.exit_code,
              result.passed ? "passed" : ("FAILED: " + result.failure).c_str());
  return result.passed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  if (options.replay) return Replay(options.replay_seed);

  auto started = std::chrono::steady_clock::now();
  size_t bytes = sizeof(WorkerSlot) * options.jobs;
  // Shared memory, because after a fork ordinary memory is a separate copy for each process and
  // the workers' counts would be lost.
  void* shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    std::perror("key_fuzz: mmap");
    return 1;
  }
  auto* slots = static_cast<WorkerSlot*>(shared);
  // Sets every counter to zero before the first worker starts.
  for (uint64_t j = 0; j < options.jobs; ++j) new (&slots[j]) WorkerSlot();
  std::vector<pid_t> workers(options.jobs);
  std::vector<std::string> crashes;
  // Runs parallel to crashes: entry i of one belongs to entry i of the other.
  std::vector<uint64_t> crashed;
  for (uint64_t j = 0; j < options.jobs; ++j) {
    slots[j].next.store(j);
    workers[j] = StartWorker(slots[j], options);
  }
  // running falls only when a worker's share is finished; a worker that is replaced after a crash
  // still counts as running.
  for (uint64_t running = options.jobs; running > 0;) {
    int status = 0;
    pid_t pid = wait(&status);
    if (pid < 0) break;
    uint64_t j = 0;
    while (j < options.jobs && workers[j] != pid) ++j;
    if (j == options.jobs) continue;
    WorkerSlot& slot = slots[j];
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      --running;
      continue;
    }
    uint64_t index = slot.next.load();
    if (index >= options.sequences) {
      // Past its last sequence: what failed is the worker's own ending, a leak check's.
      std::printf("FAILED a worker at its end: %s\n", HowItEnded(status).c_str());
      slot.failures.fetch_add(1);
      --running;
      continue;
    }
    // The sequence it was running is the one that killed it; the rest of its share goes on.
    crashed.push_back(index);
    crashes.push_back(HowItEnded(status));
    slot.done.fetch_add(1);
    slot.failures.fetch_add(1);
    // Steps over the fatal sequence, which would kill the new worker as well. With 4 jobs, a crash
    // at 9 resumes at 13. If that is past the end, the new worker runs nothing and exits with 0.
    slot.next.store(index + options.jobs);
    workers[j] = StartWorker(slot, options);
  }

  uint64_t done = 0, failures = 0;
  uint64_t seen[ScreenStateCount] = {};
  uint64_t ended[EndingCount] = {};
  int reported = 0;
  // Crashes are reported first and share the limit of eight with the failures below.
  for (size_t i = 0; i < crashed.size() && reported < ReportedFailures; ++i, ++reported)
    Report(crashed[i], options, crashes[i]);
  for (uint64_t j = 0; j < options.jobs; ++j) {
    done += slots[j].done.load();
    failures += slots[j].failures.load();
    for (int s = 0; s < ScreenStateCount; ++s) seen[s] += slots[j].seen[s].load();
    for (int e = 0; e < EndingCount; ++e) ended[e] += slots[j].ended[e].load();
    for (uint64_t k = 0; k < slots[j].kept.load() && reported < ReportedFailures; ++k, ++reported) {
      uint64_t index = slots[j].failed[k];
      // The slot holds only the index, so the failure text has to come from a second run, which
      // also shows whether the result repeats.
      SequenceResult again = RunSequence(MakeSequence(SequenceSeed(options.seed, index)));
      Report(index, options,
             again.passed ? std::string("failed in its worker, passed when run again: the run is "
                                        "not deterministic")
                          : again.failure);
    }
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("screens settled on:");
  for (int s = 0; s < ScreenStateCount; ++s)
    std::printf("%s %s %" PRIu64, s == 0 ? "" : ",", NameOf(static_cast<ScreenState>(s)), seen[s]);
  std::printf("\nendings:");
  for (int e = 0; e < EndingCount; ++e)
    std::printf("%s %s %" PRIu64, e == 0 ? "" : ",", EndingNames[e], ended[e]);
  std::printf("\nseed %" PRIu64 ", %" PRIu64 " workers, %.1f s, %.0f sequences/s\n", options.seed,
              options.jobs, seconds, static_cast<double>(done) / seconds);
  std::printf("sequences: %" PRIu64 " failures: %" PRIu64 "\n", done, failures);
  // Without failures the count must still be complete: if wait failed early, sequences would be
  // missing and the run must not count as passed.
  return failures == 0 && done == options.sequences ? 0 : 1;
}
