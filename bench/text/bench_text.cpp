// String manager speed, each figure beside its baseline in the same run:
//  - sorting 100,000 mixed keys in CompareValues order against std::sort by plain bytes
//    (budget: 5x), with the naive pairwise sort for reference;
//  - one validator call (budget: about 100 ns each).
// The ratios are printed after the table.
#include <algorithm>
#include <cstdio>
#include <map>
#include <random>

#include <benchmark/benchmark.h>

#include "bench/support/BenchRatios.h"
#include "text/LString_Manager_unit.h"

namespace {

// Divides evenly among the five kinds of key below, 20,000 of each.
constexpr size_t KeyCount = 100'000;

// What grid columns hold: dates, amounts, integers, invoice numbers and names.
const std::vector<std::string>& MixedKeys()
{
    // Built once, on the first call; each benchmark then sorts a copy of the same list.
    static const std::vector<std::string> Keys = [] {
        // A fixed seed gives the same keys in each run, so that figures of different runs can be
        // compared. Taking the remainder directly also avoids the standard distributions, whose
        // results differ between libraries.
        std::mt19937 Random(12345);
        auto Pick = [&](unsigned N) { return Random() % N; };
        // Two digits with a leading zero, for V from 0 to 99: 7 gives "07".
        auto Two = [](unsigned V) { return std::string(1, char('0' + V / 10)) + char('0' + V % 10); };
        static const char* Names[] = {"PHARMACIE DU LAC",
                                      "PHARMACIE CENTRALE",
                                      "GRANDE PHARMACIE",
                                      "PHARMACIE DE LA GARE",
                                      "CAMEROUN",
                                      "GABON",
                                      "TCHAD",
                                      "CONGO"};
        std::vector<std::string> Result;
        Result.reserve(KeyCount);
        for (size_t I = 0; I < KeyCount; ++I) {
            switch (I % 5) {
            case 0:
                // Days stop at 28 so that the date exists in whatever month is drawn; years run
                // from 2015 to 2024.
                Result.push_back(Two(1 + Pick(28)) + "/" + Two(1 + Pick(12)) + "/" + std::to_string(2015 + Pick(10)));
                break;
            // A decimal comma and two decimals: 1234 and 5 give "1234,05".
            case 1: Result.push_back(std::to_string(Pick(1000000)) + "," + Two(Pick(100))); break;
            // The cast comes before the subtraction, which would wrap round in unsigned
            // arithmetic; values run from -100000 to 1899999.
            case 2: Result.push_back(std::to_string(static_cast<int>(Pick(2000000)) - 100000)); break;
            case 3: Result.push_back("FA" + std::to_string(10000 + Pick(90000))); break;
            // Eight names by 1000 numbers make 8000 possible keys for 20,000 places, so this kind
            // surely holds duplicates.
            default: Result.push_back(std::string(Names[Pick(8)]) + " " + std::to_string(Pick(1000))); break;
            }
        }
        return Result;
    }();
    return Keys;
}

void BM_SortBytes(benchmark::State& State)
{
    for (auto _ : State) {
        // Sorting is done in place, so each iteration needs a fresh unsorted copy; making it is
        // kept out of the measured time.
        State.PauseTiming();
        std::vector<std::string> Keys = MixedKeys();
        State.ResumeTiming();
        std::sort(Keys.begin(), Keys.end());
        benchmark::DoNotOptimize(Keys.data());
    }
}
BENCHMARK(BM_SortBytes)->Unit(benchmark::kMillisecond);

void BM_SortCompareValues(benchmark::State& State)
{
    // The amounts among the keys are written with a comma, so the separator is set before anything
    // is compared.
    StringManager.SetSystemDecimalSeparator(',');
    for (auto _ : State) {
        State.PauseTiming();
        std::vector<std::string> Keys = MixedKeys();
        State.ResumeTiming();
        StringManager.SortKeysByCompareValues(Keys);
        benchmark::DoNotOptimize(Keys.data());
    }
}
BENCHMARK(BM_SortCompareValues)->Unit(benchmark::kMillisecond);

// What a sort costs when it asks CompareValues for every pair.
void BM_SortPairwiseCompareValues(benchmark::State& State)
{
    StringManager.SetSystemDecimalSeparator(',');
    for (auto _ : State) {
        State.PauseTiming();
        std::vector<std::string> Keys = MixedKeys();
        State.ResumeTiming();
        // A sort of 100,000 keys needs in the order of 100,000 x 17 = 1.7 million comparisons, and
        // each one here hands both full texts to CompareValues again.
        std::stable_sort(Keys.begin(), Keys.end(), [](const std::string& A, const std::string& B) {
            return StringManager.CompareValues(A, B) < 0;
        });
        benchmark::DoNotOptimize(Keys.data());
    }
}
// Held to a single iteration, as this one serves as a reference and not as a budgeted figure.
BENCHMARK(BM_SortPairwiseCompareValues)->Unit(benchmark::kMillisecond)->Iterations(1);

using TValidator = bool (TStringManager::*)(const std::string&) const;

void BM_Validator(benchmark::State& State, TValidator Validator, const char* Value)
{
    // The string is made once, so that the loop measures the validator and not the conversion from
    // const char*.
    const std::string S = Value;
    (StringManager.*Validator)(S); // compile outside the measure
    for (auto _ : State)
        benchmark::DoNotOptimize((StringManager.*Validator)(S));
}
BENCHMARK_CAPTURE(BM_Validator, IsDate_match, &TStringManager::IsDate, "31/12/2021");
// A text that is no date, to time the refusal as well as the match.
BENCHMARK_CAPTURE(BM_Validator, IsDate_nomatch, &TStringManager::IsDate, "PHARMACIE DU LAC");
BENCHMARK_CAPTURE(BM_Validator, IsReal_match, &TStringManager::IsReal, "123456,50");
BENCHMARK_CAPTURE(BM_Validator, IsInteger_match, &TStringManager::IsInteger, "-1234567");
BENCHMARK_CAPTURE(BM_Validator, IsInvoiceNumber_match, &TStringManager::IsInvoiceNumber, "FA12345");
BENCHMARK_CAPTURE(BM_Validator, IsEmail_match, &TStringManager::IsEmail, "jean.dupont@pharma-sud.cm");
BENCHMARK_CAPTURE(BM_Validator, IsUpperCaseLabel_match, &TStringManager::IsUpperCaseLabel,
                  "PARACETAMOL 500MG BOITE DE 16");

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::RunBenchmarks(argc, argv, [](const BenchSupport::TRatioReporter& R) {
        R.Ratio("sort in CompareValues order / byte sort", "BM_SortCompareValues", "BM_SortBytes", "5");
        R.Ratio("naive pairwise sort / byte sort", "BM_SortPairwiseCompareValues", "BM_SortBytes",
                "none, for reference");
        // Captured benchmarks are named "BM_Validator/IsDate_match" and so on, so a match at
        // position 0 picks out the validators. Times are in seconds here, hence the factor 1e9.
        for (const auto& [Name, Times] : R.Runs())
            if (Name.rfind("BM_Validator", 0) == 0)
                std::printf("%-40s %6.1f ns real, %6.1f ns CPU per call (budget 100 ns)\n", Name.c_str(),
                            Times.Real * 1e9, Times.Cpu * 1e9);
    });
}
