#include "bench/support/BenchRatios.h"

#include <cstdio>

namespace BenchSupport {

void TRatioReporter::ReportRuns(const std::vector<Run>& Runs)
{
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& R : Runs) {
        if (R.error_occurred || R.run_type != Run::RT_Iteration)
            continue;
        const std::string Name = R.run_name.function_name + (R.run_name.args.empty() ? "" : "/" + R.run_name.args);
        TRunTimes& Times = fRuns[Name];
        Times.Real = R.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(R.time_unit);
        Times.Cpu = R.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(R.time_unit);
        for (const auto& [Counter, Value] : R.counters)
            Times.Counters[Counter] = Value.value;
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
