#include "study/study_runner.h"

#include <sched.h>

#include <memory>
#include <thread>

namespace study {

unsigned availableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1u;
}

StudyRunner::StudyRunner(const StudyPlan& plan) : plan_(plan), tallies_(plan.threads == 0 ? 1 : plan.threads) {}

bool StudyRunner::run(int odds, int factor, StudyResult& result, std::vector<RunFigures>& runs, Progress& progress,
                      const std::atomic<bool>& stop) {
  const RunSettings settings = runSettings(odds, factor, plan_.spins, plan_.jackpots);
  runs.assign(plan_.seeds.size(), RunFigures{});
  std::atomic<size_t> next{0};
  std::atomic<bool> interrupted{false};
  auto work = [&](Tally& tally) {
    // The engine reads its settings throughout a run: each thread gets its own copy, as the
    // shared one lies on this thread's stack beside memory its own run writes all the time.
    const RunSettings ownSettings = settings;
    tally.clear();
    auto counters = std::make_unique<RunCounters>();  // large: one per thread, reset between runs
    for (;;) {
      size_t index = next.fetch_add(1, std::memory_order_relaxed);
      if (index >= plan_.seeds.size()) return;
      // The figures are kept on this thread's stack while the run plays: the slots of runs
      // played on other threads may share its cache lines.
      RunFigures figures;
      if (stop.load(std::memory_order_relaxed) ||
          !playRun(plan_.engine, ownSettings, static_cast<uint16_t>(plan_.seeds[index]), *counters, tally, figures, stop)) {
        interrupted.store(true);
        return;
      }
      runs[index] = figures;
      resetCounters(*counters, figures.maxChain);
      progress.runsDone.fetch_add(1, std::memory_order_relaxed);
      progress.spinsDone.fetch_add(figures.spins, std::memory_order_relaxed);
    }
  };
  std::vector<std::thread> threads;
  for (size_t t = 1; t < tallies_.size(); ++t) threads.emplace_back(work, std::ref(tallies_[t]));
  work(tallies_[0]);
  for (std::thread& thread : threads) thread.join();
  if (interrupted.load()) return false;
  merged_.clear();
  for (const Tally& tally : tallies_) merged_.add(tally);
  result = analyse(odds, factor, runs, merged_);
  return true;
}

}  // namespace study
