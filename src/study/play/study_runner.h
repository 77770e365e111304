// Plays the studies on threads. Each thread takes the next seed of the study in play and adds
// its run to its own histograms; the histograms are integer sums and the run figures go to the seed's
// own slot, so the merged study is the same for any number of threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "study/faults/faults.h"
#include "study/request/request.h"
#include "study/play/base_blocks_cache.h"
#include "study/play/cycle_map.h"
#include "study/play/run_play.h"
#include "study/play/study_progress.h"
#include "study/statistics/study_result.h"

namespace study {

namespace cluster {
class Dispenser;
}  // namespace cluster

// What the play takes beside the request: the engine to play with, and the tests' hooks.
struct PlaySetup {
  SpinEngine engine = SpinEngine::Reference;
  FaultHook faults = nullptr;  // tests' failures (faults.h)
  uint64_t periodDraws = 0;    // tests: a shorter "period"; 0 for the whole one
};

class StudyRunner {
 public:
  // Plays `request`'s seeds for `request.limit` on its threads (at least one); the request is
  // read, not copied, and must outlive the runner.
  StudyRunner(const Request& request, const PlaySetup& setup);

  // Plays every seed at these settings. False when `stop` was set before the study was done. In a
  // job of several ranks each plays its share, and rank 0 alone gets the result and every run's
  // figures. A thread that cannot start or cannot get its memory leaves its share to the others,
  // at least one, and the result is the same. Memory that runs out on the last thread, or during
  // a run, throws std::bad_alloc here; in a job, on that rank, once every rank has stopped, and
  // cluster::FailedElsewhere on the others.
  bool run(Setting setting, StudyResult& result, std::vector<RunFigures>& runs,
           StudyProgress& progress, const std::atomic<bool>& stop);

  // The whole period at each setting: a few settings one after the other, each
  // shared among the threads (playPeriod); many, a setting to a thread. The same results either
  // way. For one process alone; a job of several ranks plays the settings one by one with run.
  // False when `stop` was set before they were done.
  bool runPeriods(const std::vector<Setting>& settings, std::vector<StudyResult>& results,
                  std::vector<RunFigures>& runs, StudyProgress& progress, const std::atomic<bool>& stop);

 private:
  // A study's seeds in play on the threads (run's steps, in order).
  struct SeedsInPlay;
  // runs: a slot per seed. False when its memory ran out.
  bool makeFigures(std::vector<RunFigures>& runs);
  // One thread's share of the seeds: memory that runs out marks the study failed.
  void playSeeds(SeedsInPlay& seeds, PieceHistograms& histograms, RunCounters& counters, RunCounters& scratch);
  void playChunks(SeedsInPlay& seeds, PieceHistograms& histograms, RunCounters& counters, RunCounters& scratch);
  // One seed's run into its slot. False when the study was stopped.
  bool playSeed(SeedsInPlay& seeds, RunPlay& play, const RunSettings& settings, size_t index,
                PieceHistograms& histograms, RunCounters& counters);
  // merged_ and, in a job, the packed figures. False when memory ran out.
  bool mergeAndPack(const std::vector<size_t>& slots, const std::vector<RunFigures>& runs,
                    std::vector<uint64_t>& sums, std::vector<uint64_t>& maxima);
  // Rank 0's analysis of every run; with less memory, once the threads' histograms are let go.
  void analyseRuns(Setting setting, StudyResult& result, std::vector<RunFigures>& runs);

  // One whole period at these settings, its stretches between waypoints played on the threads and
  // put together in order: the same figures and histograms as one thread playing it.
  bool playPeriod(Setting setting, RunFigures& figures, const std::atomic<bool>& stop);
  // Which of the settings, whole periods each on a thread of its own, are played with their odds'
  // base blocks made beforehand: those whose odds the request's map plays at kSharedFactors
  // factors or more, where the blocks pay (BaseBlocks::pay). Making them costs about a period's
  // quiet play at the odds; they are kept from batch to batch of the map.
  static constexpr size_t kSharedFactors = 4;
  std::vector<bool> sharedBaseBlocks(const std::vector<Setting>& settings) const;

  // Does `work(histograms, counters, scratch)` on this thread and on up to one thread for each other
  // histograms slot, but never more threads than `items` of work. A thread that cannot start or cannot
  // get its histograms or its counters is not made, and leaves its share to the others. Returns the
  // slots whose histograms took part; none when even this thread's memory ran out.
  template <typename Work>
  std::vector<size_t> onThreads(Work& work, size_t items);
  // The slot's histograms, made on first use and kept from study to study.
  PieceHistograms& histogramsOf(size_t slot);
  // merged_: the sum of these slots' histograms.
  void merge(const std::vector<size_t>& slots);

  // Adds up the ranks' histograms and run figures in rank 0's: packed first, since packing takes
  // memory and a rank whose packing failed must still take part in the step that tells the
  // others; then reduced, which takes none.
  void packRanks(const std::vector<RunFigures>& runs, std::vector<uint64_t>& sums, std::vector<uint64_t>& maxima);
  void reduceRanks(std::vector<RunFigures>& runs, std::vector<uint64_t>& sums, std::vector<uint64_t>& maxima);

  // A piece's draws of value 0, which the machine's chances within the pieces need (cycle_map.h).
  uint64_t zeroDraws(int seed, uint64_t draws) const;

  const Request& request_;
  PlaySetup setup_;
  const CycleMap& cycle_ = CycleMap::shared();
  std::vector<uint64_t> countedDraws_;  // per seed: the draws its piece may take
  std::vector<std::unique_ptr<PieceHistograms>> histograms_;  // a slot per thread, made when first used
  PieceHistograms merged_;
  std::map<int, size_t> factorsAt_;  // of a map of whole periods: the settings at each odds
  BaseBlocksCache baseBlocks_{setup_.engine, setup_.faults};
};

}  // namespace study
