// Plays the studies on threads. Each thread takes the next seed of the study in play and adds
// its run to its own tally; the tallies are integer sums and the run figures go to the seed's
// own slot, so the merged study is the same for any number of threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "study/faults/faults.h"
#include "study/play/cycle_map.h"
#include "study/play/run_tally.h"
#include "study/statistics/study_result.h"

namespace study {

struct StudyPlan {
  std::vector<int> seeds;
  uint64_t spins = 100000;  // per run, when jackpots is 0
  uint64_t jackpots = 0;
  unsigned threads = 1;
  SpinEngine engine = SpinEngine::Reference;
  // The whole output period, once, from the first seed: each study is one run of 2^31 draws.
  bool period = false;
  FaultHook faults = nullptr;  // tests' failures (faults.h)
  uint64_t periodDraws = 0;    // tests: a shorter "period"; 0 for the whole one
  // Ideal: each run plays a stream of its own on the reference loop, its piece cut at the same
  // counted draws as the machine's; a whole period is then one stream on one thread.
  Generator generator = Generator::Machine;
};

// Shared with the progress display: what has been played so far over all studies.
struct Progress {
  std::atomic<uint64_t> runsDone{0};   // by this process
  std::atomic<uint64_t> spinsDone{0};  // by this process
  // Rank 0 of a job of several ranks: the runs handed out to the other ranks, which are played or
  // in play, so that its progress is the whole job's.
  std::atomic<uint64_t> runsElsewhere{0};
};

class StudyRunner {
 public:
  explicit StudyRunner(const StudyPlan& plan);

  // Plays every seed at these settings. False when `stop` was set before the study was done. In a
  // job of several ranks each plays its share, and rank 0 alone gets the result and every run's
  // figures. A thread that cannot start or cannot get its memory leaves its share to the others,
  // at least one, and the result is the same. Memory that runs out on the last thread, or during
  // a run, throws std::bad_alloc here; in a job, on that rank, once every rank has stopped, and
  // cluster::FailedElsewhere on the others.
  bool run(int odds, int factor, const RunLimit& limit, StudyResult& result, std::vector<RunFigures>& runs,
           Progress& progress, const std::atomic<bool>& stop);

  // The whole period at each setting (odds, factor): a few settings one after the other, each
  // shared among the threads (playPeriod); many, a setting to a thread. The same results either
  // way. For one process alone; a job of several ranks plays the settings one by one with run.
  // False when `stop` was set before they were done.
  bool runPeriods(const std::vector<std::pair<int, int>>& settings, std::vector<StudyResult>& results,
                  std::vector<RunFigures>& runs, Progress& progress, const std::atomic<bool>& stop);

 private:
  // One whole period at these settings, its stretches between waypoints played on the threads and
  // put together in order: the same figures and tallies as one thread playing it.
  bool playPeriod(int odds, int factor, RunFigures& figures, const std::atomic<bool>& stop);

  // Does `work(tally, counters, scratch)` on this thread and on up to one thread for each other
  // tally slot, but never more threads than `items` of work. A thread that cannot start or cannot
  // get its tally or its counters is not made, and leaves its share to the others. Returns the
  // slots whose tallies took part; none when even this thread's memory ran out.
  template <typename Work>
  std::vector<size_t> onThreads(Work& work, size_t items);
  // The slot's tally, made on first use and kept from study to study.
  PieceHistograms& tallyOf(size_t slot);
  // merged_: the sum of these slots' tallies.
  void merge(const std::vector<size_t>& slots);

  // Adds up the ranks' tallies and run figures in rank 0's: packed first, since packing takes
  // memory and a rank whose packing failed must still take part in the step that tells the
  // others; then reduced, which takes none.
  void packRanks(const std::vector<RunFigures>& runs, std::vector<uint64_t>& sums, std::vector<uint64_t>& maxima);
  void reduceRanks(std::vector<RunFigures>& runs, std::vector<uint64_t>& sums, std::vector<uint64_t>& maxima);

  // A piece's draws of value 0, which the machine's chances within the pieces need (cycle_map.h).
  uint64_t zeroDraws(int seed, uint64_t draws) const;

  StudyPlan plan_;
  CycleMap cycle_;
  std::vector<uint64_t> countedDraws_;  // per seed: the draws its piece may take
  std::vector<std::unique_ptr<PieceHistograms>> tallies_;  // a slot per thread, made when first used
  PieceHistograms merged_;
};

}  // namespace study
