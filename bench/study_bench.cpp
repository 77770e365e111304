// Study throughput: spins per second of dravo-study's runs, with every jackpot reported and
// tallied, on one thread and on several; and beside it the engine's quiet play as dravo -b plays
// it (only every 1000th jackpot reported), on the same spins.
#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>

#include "engine/engine.h"
#include "platform/processors.h"
#include "study/play/run_play.h"
#include "study/play/study_runner.h"

namespace {

// dravo -p -s1 -w2000000 -b: 409 million spins at 1/391, factor 7.
constexpr uint64_t kJackpots = 2000000;

void studyOneSeed(benchmark::State& state) {
  RunSettings settings = study::runSettings({391, 7}, study::RunLimit{0, kJackpots, false});
  auto counters = std::make_unique<RunCounters>(), scratch = std::make_unique<RunCounters>();
  const study::RunPlay play{bestSpinEngine(), uint64_t{1} << 31, false, counters.get(), scratch.get()};
  study::PieceHistograms histograms;
  std::atomic<bool> stop{false};
  uint64_t spins = 0;
  for (auto _ : state) {
    study::RunFigures figures;
    study::playRun(play, settings, 1, histograms, figures, stop);
    study::resetCounters(*counters, figures.maxChain);
    spins += figures.played.spins;
  }
  state.counters["spins/s"] = benchmark::Counter(static_cast<double>(spins), benchmark::Counter::kIsRate);
}

uint32_t everyThousandth(void*, const RunSettings&, uint32_t count) { return (count / 1000 + 1) * 1000; }
bool ignore(void*, const RunSettings&, const JackpotEntry&) { return true; }

// One run of kJackpots jackpots from seed 1 with every jackpot reported to an empty report, or
// (`quiet`) with only every 1000th, as dravo's brief log has it.
void oneSeed(benchmark::State& state, bool quiet) {
  RunSettings settings = study::runSettings({391, 7}, study::RunLimit{0, kJackpots, false});
  RunReport report;
  report.logJackpot = ignore;
  if (quiet) report.nextWanted = everyThousandth;
  auto counters = std::make_unique<RunCounters>();
  uint64_t spins = 0;
  for (auto _ : state) {
    *counters = RunCounters{};
    RandomSource random;
    random.seed(1);
    playSpins(bestSpinEngine(), settings, random, *counters, report);
    spins += static_cast<uint32_t>(counters->spinCount);
  }
  state.counters["spins/s"] = benchmark::Counter(static_cast<double>(spins), benchmark::Counter::kIsRate);
}

// A study of 240 seeds at 10 million spins on `threads` threads.
void studyThreads(benchmark::State& state) {
  study::Request request;
  for (int seed = 0; seed < 240; ++seed) request.seeds.push_back(seed * 273);
  request.limit = study::RunLimit{10000000, 0, false};
  request.threads = static_cast<unsigned>(state.range(0));
  study::StudyRunner runner(request, study::PlaySetup{bestSpinEngine()});
  std::atomic<bool> stop{false};
  uint64_t spins = 0;
  // The processor time of all threads: spins per processor second stay flat with the thread
  // count unless the threads slow one another (or the host slows its cores); a wall-clock rate
  // that falls behind it means threads waited for a processor.
  timespec cpuStart, cpuEnd;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuStart);
  for (auto _ : state) {
    study::StudyProgress progress;
    study::StudyResult result;
    std::vector<study::RunFigures> runs;
    runner.run({391, 7}, result, runs, progress, stop);
    spins += result.played.spins;
  }
  state.counters["spins/s"] = benchmark::Counter(static_cast<double>(spins), benchmark::Counter::kIsRate);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuEnd);
  double cpuSeconds = static_cast<double>(cpuEnd.tv_sec - cpuStart.tv_sec) + 1e-9 * static_cast<double>(cpuEnd.tv_nsec - cpuStart.tv_nsec);
  state.counters["spins/s/thread"] =
      benchmark::Counter(static_cast<double>(spins) / static_cast<double>(state.range(0)), benchmark::Counter::kIsRate);
  state.counters["spins/cpu-s"] = static_cast<double>(spins) / cpuSeconds;
}

void registerAll() {
  benchmark::RegisterBenchmark("study/one-seed/1/391x7/w2000000", studyOneSeed)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("every/one-seed/1/391x7/w2000000", oneSeed, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("quiet/one-seed/1/391x7/w2000000", oneSeed, true)->Unit(benchmark::kMillisecond);
  auto* threads = benchmark::RegisterBenchmark("study/240-seeds/1/391x7/n10000000/threads", studyThreads);
  threads->Unit(benchmark::kMillisecond)->UseRealTime();
  for (unsigned t = 1; t <= processorsOfThisProcess(); t *= 2) threads->Arg(t);
  if ((processorsOfThisProcess() & (processorsOfThisProcess() - 1)) != 0) threads->Arg(processorsOfThisProcess());
}

// Registered at start-up, before the library's main runs them.
[[maybe_unused]] const bool kRegistered = (registerAll(), true);

}  // namespace
