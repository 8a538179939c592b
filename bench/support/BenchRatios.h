#pragma once
// The one way every benchmark prints its ratios: a console reporter that keeps each run's
// real and CPU seconds per iteration (and its counters), the median of its runs when it is
// repeated, and prints, after the table, one line per ratio with its budget:
//   ratio <label> = <real> real, <cpu> CPU (budget <budget>)
// scripts/bench.sh collects these lines from every benchmark.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace BenchSupport {

struct TRunTimes {
    double Real = 0; // seconds per iteration
    double Cpu = 0;
    std::map<std::string, double> Counters;
};

class TRatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override;

    // The run named "function" or "function/args", or null when it did not run.
    const TRunTimes* Find(const std::string& Name) const;
    const std::map<std::string, TRunTimes>& Runs() const { return fRuns; }

    // Time of Ours over time of Baseline; nothing when either did not run.
    void Ratio(const std::string& Label, const std::string& Ours, const std::string& Baseline,
               const std::string& Budget) const;
    // A ratio measured otherwise (memory, a counter), in the same layout.
    static void PrintRatio(const std::string& Label, double Value, const std::string& Budget);

private:
    std::map<std::string, TRunTimes> fRuns;
    std::map<std::string, std::vector<TRunTimes>> fSamples;
};

// The main of a benchmark executable: runs the benchmarks named on the command line with
// the reporter, then lets PrintRatios print the ratios. Returns the exit code.
int RunBenchmarks(int argc, char** argv, const std::function<void(const TRatioReporter&)>& PrintRatios);

} // namespace BenchSupport
