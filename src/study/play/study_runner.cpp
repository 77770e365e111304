#include "study/play/study_runner.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <new>

#include "engine/stretch_counts.h"
#include "engine/waypoints.h"
#include "platform/stack_thread.h"
#include "study/cluster/cluster.h"

namespace study {

namespace {

// Seeds handed out at a time: few enough that the last chunks leave no thread or rank idle for
// long, enough that asking rank 0 for them costs nothing beside their runs.
constexpr size_t kSeedsAChunk = 4;

}  // namespace

StudyRunner::StudyRunner(const Request& request, const PlaySetup& setup)
    : request_(request), setup_(setup), histograms_(request.threads == 0 ? 1 : request.threads) {
  countedDraws_ = cycle_.countedDraws(request_.seeds);
  if (request_.limit.period && setup_.periodDraws > 0) countedDraws_[0] = setup_.periodDraws;
  if (request_.limit.period)
    for (const Setting& setting : settingsOf(request_)) ++factorsAt_[setting.odds];
}

// What the threads playing a study's seeds share.
struct StudyRunner::SeedsInPlay {
  const RunSettings& settings;
  cluster::Dispenser& dispenser;
  std::vector<RunFigures>& runs;
  StudyProgress& progress;
  const std::atomic<bool>& stop;
  std::atomic<bool> interrupted{false}, failed{false};
};

namespace {

// The step where every rank learns how the others fared: the worst of out of memory (2) and
// interrupted (1). False when the study was interrupted somewhere.
bool agreeOnOutcome(bool outOfMemory, const std::atomic<bool>& interrupted) {
  int outcome = cluster::maxOfAll(outOfMemory ? 2 : interrupted.load() ? 1 : 0);
  if (outcome == 2) {
    if (outOfMemory) throw std::bad_alloc();
    throw cluster::FailedElsewhere{1};
  }
  return outcome != 1;
}

}  // namespace

bool StudyRunner::run(Setting setting, StudyResult& result, std::vector<RunFigures>& runs,
                      StudyProgress& progress, const std::atomic<bool>& stopRequest) {
  const std::atomic<bool> never{false};
  const std::atomic<bool>& stop = faultAt(setup_.faults, FaultPoint::StopUnseen) ? never : stopRequest;
  const RunSettings settings = runSettings(setting, request_.limit);
  // Memory that runs out here, before the runs or while their figures are packed, still lets
  // this rank take every step of the study with the others, who learn of it at the last one.
  bool outOfMemory = !makeFigures(runs);
  // The runs are handed out a few seeds at a time, to this process's threads and, in a job of
  // several ranks, to every rank's.
  cluster::Dispenser dispenser(request_.seeds.size(), kSeedsAChunk, &progress.runsElsewhere, setup_.faults);
  SeedsInPlay seeds{settings, dispenser, runs, progress, stop};
  auto work = [&](PieceHistograms& histograms, RunCounters& counters, RunCounters& scratch) {
    playSeeds(seeds, histograms, counters, scratch);
  };
  std::vector<size_t> slots;
  if (!outOfMemory) slots = onThreads(work, (request_.seeds.size() + kSeedsAChunk - 1) / kSeedsAChunk);
  dispenser.finish();
  outOfMemory = outOfMemory || seeds.failed.load() || (slots.empty() && !request_.seeds.empty());
  std::vector<uint64_t> sums, maxima;
  if (!outOfMemory) outOfMemory = !mergeAndPack(slots, runs, sums, maxima);
  if (!agreeOnOutcome(outOfMemory, seeds.interrupted)) return false;
  if (cluster::size() > 1) reduceRanks(runs, sums, maxima);
  if (cluster::rank() != 0) return true;
  analyseRuns(setting, result, runs);
  return true;
}

bool StudyRunner::makeFigures(std::vector<RunFigures>& runs) {
  try {
    if (faultAt(setup_.faults, FaultPoint::FiguresMemory)) throw std::bad_alloc();
    runs.assign(request_.seeds.size(), RunFigures{});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void StudyRunner::playSeeds(SeedsInPlay& seeds, PieceHistograms& histograms, RunCounters& counters,
                            RunCounters& scratch) {
  try {
    playChunks(seeds, histograms, counters, scratch);
  } catch (const std::bad_alloc&) {
    seeds.failed.store(true);  // a chunk taken is lost: the study cannot be finished
  }
}

void StudyRunner::playChunks(SeedsInPlay& seeds, PieceHistograms& histograms, RunCounters& counters,
                             RunCounters& scratch) {
  // The engine reads its settings throughout a run: each thread gets its own copy, as the
  // shared one lies on this thread's stack beside memory its own run writes all the time.
  const RunSettings ownSettings = seeds.settings;
  RunPlay play{setup_.engine, 0, request_.limit.period, &counters, &scratch};
  play.generator = request_.generator;
  cluster::Dispenser& dispenser = seeds.dispenser;
  for (size_t first = dispenser.next(); first < dispenser.count(); first = dispenser.next()) {
    size_t end = std::min(first + dispenser.chunk(), dispenser.count());
    for (size_t index = first; index < end; ++index) {
      if (seeds.failed.load(std::memory_order_relaxed)) return;
      if (!playSeed(seeds, play, ownSettings, index, histograms, counters)) return;
    }
  }
}

bool StudyRunner::playSeed(SeedsInPlay& seeds, RunPlay& play, const RunSettings& settings, size_t index,
                           PieceHistograms& histograms, RunCounters& counters) {
  // The figures are kept on this thread's stack while the run plays: the slots of runs
  // played on other threads may share its cache lines.
  RunFigures figures;
  play.countedDraws = countedDraws_[index];
  if (seeds.stop.load(std::memory_order_relaxed) ||
      !playRun(play, settings, static_cast<uint16_t>(request_.seeds[index]), histograms, figures, seeds.stop)) {
    seeds.interrupted.store(true);
    return false;
  }
  figures.piece.zeroDraws = zeroDraws(request_.seeds[index], figures.piece.counts.draws);
  seeds.runs[index] = figures;
  resetCounters(counters, figures.maxChain);
  seeds.progress.runsDone.fetch_add(1, std::memory_order_relaxed);
  seeds.progress.spinsDone.fetch_add(figures.played.spins, std::memory_order_relaxed);
  return true;
}

bool StudyRunner::mergeAndPack(const std::vector<size_t>& slots, const std::vector<RunFigures>& runs,
                               std::vector<uint64_t>& sums, std::vector<uint64_t>& maxima) {
  try {
    merge(slots);
    if (cluster::size() > 1) packRanks(runs, sums, maxima);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void StudyRunner::analyseRuns(Setting setting, StudyResult& result, std::vector<RunFigures>& runs) {
  for (size_t i = 0; i < runs.size(); ++i) runs[i].piece.budget = countedDraws_[i];
  try {
    // The threads, done playing, share the analysis.
    result = analyse(setting, request_.limit, runs, merged_, request_.generator, static_cast<unsigned>(histograms_.size()));
  } catch (const std::bad_alloc&) {
    // The threads' histograms, kept for the next study, may hold what the analysis needs: it gets
    // them, and the next study makes as many threads as can then get their memory.
    for (std::unique_ptr<PieceHistograms>& histograms : histograms_) histograms.reset();
    result = analyse(setting, request_.limit, runs, merged_, request_.generator);
  }
}

PieceHistograms& StudyRunner::histogramsOf(size_t slot) {
  if (!histograms_[slot]) histograms_[slot] = std::make_unique<PieceHistograms>();
  return *histograms_[slot];
}

void StudyRunner::merge(const std::vector<size_t>& slots) {
  merged_.clear();
  for (size_t slot : slots) merged_.add(*histograms_[slot]);
}

template <typename Work>
std::vector<size_t> StudyRunner::onThreads(Work& work, size_t items) {
  const size_t wanted = std::max<size_t>(1, std::min(histograms_.size(), items));
  // A thread's memory, its histograms (cleared) and two engine counter blocks (large: reset between
  // runs), is had here before the thread is made: a thread that got no memory would hold its
  // stack while the others ask for theirs.
  struct Memory {
    PieceHistograms* histograms = nullptr;
    std::unique_ptr<RunCounters> counters, scratch;
  };
  auto memoryFor = [&](size_t slot, Memory& memory) {
    try {
      if (faultAt(setup_.faults, FaultPoint::RunMemory)) throw std::bad_alloc();
      memory.histograms = &histogramsOf(slot);
      memory.histograms->clear();
      memory.counters = std::make_unique<RunCounters>();
      memory.scratch = std::make_unique<RunCounters>();
      return true;
    } catch (const std::bad_alloc&) {
      histograms_[slot].reset();
      return false;
    }
  };
  auto play = [&work](Memory* memory) { work(*memory->histograms, *memory->counters, *memory->scratch); };
  std::vector<size_t> slots;
  std::vector<Memory> memory;
  std::unique_ptr<StackThread[]> threads;
  try {
    memory.resize(wanted);
    threads = std::make_unique<StackThread[]>(wanted);
  } catch (const std::bad_alloc&) {
    return slots;
  }
  if (!memoryFor(0, memory[0])) return slots;
  slots.push_back(0);
  // The threads that cannot start or get their memory leave their share to the others: the work
  // goes to whoever asks. Their stacks are given back as they are joined, for the analysis.
  for (size_t slot = 1; slot < wanted && memoryFor(slot, memory[slot]); ++slot) {
    bool started = false;
    try {
      started = !faultAt(setup_.faults, FaultPoint::ThreadStart) && threads[slot].start([&play, &memory, slot] { play(&memory[slot]); });
    } catch (const std::bad_alloc&) {
      // no memory for the thread's record: the same
    }
    if (!started) {
      memory[slot] = Memory{};
      histograms_[slot].reset();
      break;
    }
    slots.push_back(slot);
  }
  play(&memory[0]);
  for (size_t slot = 1; slot < wanted; ++slot) threads[slot].join();
  return slots;
}

bool StudyRunner::runPeriods(const std::vector<Setting>& settings, std::vector<StudyResult>& results,
                             std::vector<RunFigures>& runs, StudyProgress& progress, const std::atomic<bool>& stop) {
  results.assign(settings.size(), StudyResult{});
  runs.assign(settings.size(), RunFigures{});
  // A period's analysis takes the threads left free: all of them after a period shared among
  // them, only its own where each thread plays settings of its own.
  auto finish = [&](size_t i, const PieceHistograms& histograms, unsigned threads) {
    runs[i].piece.zeroDraws = zeroDraws(request_.seeds[0], runs[i].piece.counts.draws);
    runs[i].piece.budget = countedDraws_[0];
    results[i] = analyse(settings[i], request_.limit, {runs[i]}, histograms, request_.generator, threads);
    progress.runsDone.fetch_add(1, std::memory_order_relaxed);
    progress.spinsDone.fetch_add(runs[i].played.spins, std::memory_order_relaxed);
  };
  // Few settings: each period shared among the threads. Many: a setting to a thread, each played
  // and analysed there as one run, which leaves no thread waiting on another's analysis. An ideal
  // stream has no waypoints to share it at: always a setting to a thread.
  if (2 * settings.size() < histograms_.size() && request_.generator == Generator::Machine) {
    for (size_t i = 0; i < settings.size(); ++i) {
      if (!playPeriod(settings[i], runs[i], stop)) return false;
      finish(i, merged_, static_cast<unsigned>(histograms_.size()));
    }
    return true;
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> interrupted{false}, outOfMemory{false};
  const std::vector<bool> shared = sharedBaseBlocks(settings);
  auto work = [&](PieceHistograms& histograms, RunCounters& counters, RunCounters& scratch) {
    try {
      RunPlay play{setup_.engine, countedDraws_[0], true, &counters, &scratch};
      play.generator = request_.generator;
      for (size_t i = next++; i < settings.size() && !outOfMemory.load(); i = next++) {
        histograms.clear();
        std::shared_ptr<const BaseBlocks> blocks;
        if (shared[i]) blocks = baseBlocks_.blocksOf(runSettings(settings[i], request_.limit).denominator);
        play.baseBlocks = blocks.get();
        if (stop.load(std::memory_order_relaxed) ||
            !playRun(play, runSettings(settings[i], request_.limit), static_cast<uint16_t>(request_.seeds[0]), histograms,
                     runs[i], stop)) {
          interrupted.store(true);
          return;
        }
        resetCounters(counters, runs[i].maxChain);
        finish(i, histograms, 1);
      }
    } catch (const std::bad_alloc&) {
      outOfMemory.store(true);
    }
  };
  if (onThreads(work, settings.size()).empty() || outOfMemory.load()) throw std::bad_alloc();
  return !interrupted.load();
}

std::vector<bool> StudyRunner::sharedBaseBlocks(const std::vector<Setting>& settings) const {
  std::vector<bool> shared(settings.size(), false);
  if (request_.generator != Generator::Machine) return shared;
  for (size_t i = 0; i < settings.size(); ++i) {
    const auto factors = factorsAt_.find(settings[i].odds);
    shared[i] = factors != factorsAt_.end() && factors->second >= kSharedFactors &&
                BaseBlocks::pay(setup_.engine, runSettings(settings[i], request_.limit));
  }
  return shared;
}

bool StudyRunner::playPeriod(Setting setting, RunFigures& figures, const std::atomic<bool>& stop) {
  const RunSettings settings = runSettings(setting, request_.limit);
  const uint64_t bound = countedDraws_[0];
  RandomSource seeded;
  seeded.seed(static_cast<uint16_t>(request_.seeds[0]));
  // A few stretches a thread, so that none waits long for the last; the plays from every state
  // meet only where the raised mode can win.
  std::vector<Waypoint> from{startOf(seeded)};
  const size_t stretches = setting.factor >= 1 ? 4 * histograms_.size() : 1;
  for (size_t k = 1; k < stretches; ++k) {
    std::optional<Waypoint> w = findWaypoint(settings, from.front(), bound / stretches * k, uint64_t{1} << 24);
    if (w && w->position > from.back().position && w->position < bound) from.push_back(*w);
  }
  std::vector<StretchFigures> parts(from.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> interrupted{false}, outOfMemory{false};
  auto work = [&](PieceHistograms& histograms, RunCounters& counters, RunCounters& scratch) {
    try {
      const RunPlay play{setup_.engine, bound, true, &counters, &scratch};
      for (size_t i = next++; i < from.size() && !outOfMemory.load(); i = next++) {
        // A stretch up to the next waypoint is counted first, for its jackpots; the last one
        // ends at the bound.
        uint64_t jackpots = i + 1 < from.size() ? playStretch(setup_.engine, settings, from[i], from[i + 1], scratch).jackpots : 0;
        if (!playRunStretch(play, settings, from[i], jackpots, bound - from[i].position, histograms, parts[i], stop)) {
          interrupted.store(true);
          return;
        }
        resetCounters(counters, std::max(parts[i].maxChain, parts[i].carriedEnd));
      }
    } catch (const std::bad_alloc&) {
      outOfMemory.store(true);
    }
  };
  std::vector<size_t> slots = onThreads(work, from.size());
  if (slots.empty() || outOfMemory.load()) throw std::bad_alloc();
  if (interrupted.load()) return false;
  merge(slots);
  // The stretches in order: the chain running across a waypoint gets its length.
  figures = RunFigures{};
  PlayCounts& played = figures.played;
  uint64_t chain = 0;
  for (const StretchFigures& part : parts) {
    played += part.counts;
    figures.maxChain = std::max(figures.maxChain, part.maxChain);
    figures.longestDry = std::max(figures.longestDry, part.longestDry);
    const bool carriedEnds = part.carried && part.carriedEnd > 0;
    if (carriedEnds) {
      uint64_t length = chainAcross(true, chain, part.carriedEnd);
      merged_.chains.end(length);
      ++played.chainsFinished;
      played.chainTotal += length;
      figures.maxChain = std::max(figures.maxChain, length);
    }
    chain = chainAcross(part.carried && !carriedEnds, chain, part.openChain);
  }
  if (chain > 0) merged_.chains.cut(chain);
  figures.piece.counts = played;
  return true;
}

uint64_t StudyRunner::zeroDraws(int seed, uint64_t draws) const {
  // An ideal stream's zeros are one value of 32768 like any other, and not counted.
  return request_.generator == Generator::Machine ? cycle_.zeroDraws(seed, draws) : 0;
}

void StudyRunner::packRanks(const std::vector<RunFigures>& runs, std::vector<uint64_t>& sums,
                            std::vector<uint64_t>& maxima) {
  // Each run's figures are in the slot of its seed on the rank that played it, and zero on the
  // others, so their sums are the figures.
  sums.assign(runs.size() * RunFigures::kWords, 0);
  for (size_t i = 0; i < runs.size(); ++i) runs[i].pack(&sums[i * RunFigures::kWords]);
  merged_.packSums(sums);
  merged_.packMaxima(maxima);
}

void StudyRunner::reduceRanks(std::vector<RunFigures>& runs, std::vector<uint64_t>& sums, std::vector<uint64_t>& maxima) {
  cluster::sumIntoFirst(sums);
  cluster::maxIntoFirst(maxima);
  if (cluster::rank() != 0) return;
  for (size_t i = 0; i < runs.size(); ++i) runs[i].unpack(&sums[i * RunFigures::kWords]);
  merged_.unpackSums(sums.data() + runs.size() * RunFigures::kWords);
  merged_.unpackMaxima(maxima.data());
}

}  // namespace study
