// What each benchmark program prints its figures from: Google Benchmark hands results only to
// a reporter, so this one prints as the console does and keeps each benchmark's median over
// its repetitions (or its one run without them), in seconds of real time and of CPU time.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal, as the library's own console output does by default.
  MedianReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!median && !single) continue;
      const double per_second = benchmark::GetTimeUnitMultiplier(run.time_unit);
      seconds_[run.run_name.function_name] = run.GetAdjustedRealTime() / per_second;
      cpu_seconds_[run.run_name.function_name] = run.GetAdjustedCPUTime() / per_second;
    }
  }

  // The median of the benchmark called `name`; none when it did not run (filtered out).
  std::optional<double> Seconds(const std::string& name) const { return Find(seconds_, name); }
  std::optional<double> CpuSeconds(const std::string& name) const {
    return Find(cpu_seconds_, name);
  }

 private:
  static std::optional<double> Find(const std::map<std::string, double>& kept,
                                    const std::string& name) {
    auto found = kept.find(name);
    if (found == kept.end()) return std::nullopt;
    return found->second;
  }

  std::map<std::string, double> seconds_;
  std::map<std::string, double> cpu_seconds_;
};

}  // namespace bench
