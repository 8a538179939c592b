/*
 * Collects the timings of Google Benchmark runs and prints ratios between them. RunBenchmarks
 * hands a TRatioReporter to the library, which calls ReportRuns as results arrive; each run is
 * stored as a sample and the medians for its name are refreshed. Once all runs are over, the
 * caller's callback reads those medians through Find and Ratio, so ratios asked for earlier would
 * rest on partial data.
 */
#include "bench/support/BenchRatios.h"

#include <algorithm>
#include <cstdio>

namespace BenchSupport {

namespace {

// Takes a copy because it sorts, and needs at least one value: {3, 1, 2} gives 2, {4, 1, 3, 2}
// gives 2.5.
double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    const std::size_t Mid = Values.size() / 2;
    return Values.size() % 2 ? Values[Mid] : (Values[Mid - 1] + Values[Mid]) / 2;
}

} // namespace

void TRatioReporter::ReportRuns(const std::vector<Run>& Runs)
{
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& R : Runs) {
        // Aggregate rows (mean, stddev) would otherwise count as samples. A benchmark with only
        // failed runs gets no entry, so Find returns null.
        if (R.error_occurred || R.run_type != Run::RT_Iteration)
            continue;
        // Leaves out suffixes such as /repeats:5 or /real_time, so callers look up the plain name.
        const std::string Name = R.run_name.function_name + (R.run_name.args.empty() ? "" : "/" + R.run_name.args);
        std::vector<TRunTimes>& Samples = fSamples[Name];
        TRunTimes& Sample = Samples.emplace_back();
        // Dividing by the unit multiplier gives seconds: 5 ms / 1000 = 0.005.
        Sample.Real = R.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(R.time_unit);
        Sample.Cpu = R.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(R.time_unit);
        for (const auto& [Counter, Value] : R.counters)
            Sample.Counters[Counter] = Value.value;
        // A benchmark repeated (interleaved with the others) counts by its median run.
        std::vector<double> Real;
        std::vector<double> Cpu;
        for (const TRunTimes& T : Samples) {
            Real.push_back(T.Real);
            Cpu.push_back(T.Cpu);
        }
        TRunTimes& Times = fRuns[Name];
        // Real and CPU medians are taken separately and may come from different runs; the counters
        // are those of the latest run.
        Times.Real = Median(Real);
        Times.Cpu = Median(Cpu);
        Times.Counters = Sample.Counters;
    }
}

const TRunTimes* TRatioReporter::Find(const std::string& Name) const
{
    const auto Found = fRuns.find(Name);
    return Found == fRuns.end() ? nullptr : &Found->second;
}

void TRatioReporter::Ratio(const std::string& Label, const std::string& Ours, const std::string& Baseline,
                           const std::string& Budget) const
{
    const TRunTimes* O = Find(Ours);
    const TRunTimes* B = Find(Baseline);
    if (!O || !B || B->Real <= 0 || B->Cpu <= 0) {
        std::printf("ratio %s: not measured (%s or %s did not run)\n", Label.c_str(), Ours.c_str(), Baseline.c_str());
        return;
    }
    std::printf("ratio %s = %.2f real, %.2f CPU (budget %s)\n", Label.c_str(), O->Real / B->Real, O->Cpu / B->Cpu,
                Budget.c_str());
}

void TRatioReporter::PrintRatio(const std::string& Label, double Value, const std::string& Budget)
{
    std::printf("ratio %s = %.2f (budget %s)\n", Label.c_str(), Value, Budget.c_str());
}

int RunBenchmarks(int argc, char** argv, const std::function<void(const TRatioReporter&)>& PrintRatios)
{
    // Removes the flags it recognises from argv, so whatever remains is reported as an error
    // before anything runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    std::printf("\n");
    if (PrintRatios)
        PrintRatios(Reporter);
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}

} // namespace BenchSupport
