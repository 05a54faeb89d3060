#pragma once
// A console reporter that also keeps the real time of each benchmark (the
// median when repeated), so that a benchmark program can print a product's
// figure beside its reference and their ratio after the table.

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      if (r.error_occurred) continue;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type == Run::RT_Iteration || median)
        nanos_[r.run_name.function_name] =
            r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
    }
  }

  // Real time of a benchmark that ran, in nanoseconds.
  std::optional<double> nanos(const std::string &name) const {
    const auto it = nanos_.find(name);
    if (it == nanos_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, double> nanos_;
};
