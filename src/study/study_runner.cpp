#include "study/study_runner.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <new>
#include <system_error>
#include <thread>

#include "engine/waypoints.h"
#include "study/cluster.h"

namespace study {

namespace {

// Seeds handed out at a time: few enough that the last chunks leave no thread or rank idle for
// long, enough that asking rank 0 for them costs nothing beside their runs.
constexpr size_t kSeedsAChunk = 4;

}  // namespace

StudyRunner::StudyRunner(const StudyPlan& plan) : plan_(plan), tallies_(plan.threads == 0 ? 1 : plan.threads) {
  if (plan_.period) {
    plan_.seeds.resize(1);  // one run from the first seed
    plan_.spins = uint64_t{1} << 32;  // more than 2^31 draws hold: the period's end stops the run
    plan_.jackpots = 0;
  }
  countedDraws_ = cycle_.countedDraws(plan_.seeds);
  if (plan_.period && plan_.periodDraws > 0) countedDraws_[0] = plan_.periodDraws;
}

bool StudyRunner::run(int odds, int factor, const RunLimit& limit, StudyResult& result, std::vector<RunFigures>& runs,
                      Progress& progress, const std::atomic<bool>& stopRequest) {
  const std::atomic<bool> never{false};
  const std::atomic<bool>& stop = faultAt(plan_.faults, FaultPoint::StopUnseen) ? never : stopRequest;
  const RunSettings settings = runSettings(odds, factor, plan_.spins, plan_.jackpots);
  runs.assign(plan_.seeds.size(), RunFigures{});
  // The runs are handed out a few seeds at a time, to this process's threads and, in a job of
  // several ranks, to every rank's.
  cluster::Dispenser dispenser(plan_.seeds.size(), kSeedsAChunk, &progress.runsElsewhere);
  std::atomic<bool> interrupted{false}, outOfMemory{false};
  auto work = [&](PieceHistograms& tally) {
    // Out of memory on a thread ends the study once every thread has stopped, as on this one.
    try {
      // The engine reads its settings throughout a run: each thread gets its own copy, as the
      // shared one lies on this thread's stack beside memory its own run writes all the time.
      const RunSettings ownSettings = settings;
      tally.clear();
      if (faultAt(plan_.faults, FaultPoint::RunMemory)) throw std::bad_alloc();
      // Large: one of each per thread, reset between runs.
      auto counters = std::make_unique<RunCounters>(), scratch = std::make_unique<RunCounters>();
      RunPlay play{plan_.engine, 0, plan_.period, counters.get(), scratch.get()};
      play.generator = plan_.generator;
      for (size_t first = dispenser.next(); first < dispenser.count(); first = dispenser.next()) {
        size_t end = std::min(first + dispenser.chunk(), dispenser.count());
        for (size_t index = first; index < end; ++index) {
          if (outOfMemory.load(std::memory_order_relaxed)) return;
          // The figures are kept on this thread's stack while the run plays: the slots of runs
          // played on other threads may share its cache lines.
          RunFigures figures;
          play.countedDraws = countedDraws_[index];
          if (stop.load(std::memory_order_relaxed) ||
              !playRun(play, ownSettings, static_cast<uint16_t>(plan_.seeds[index]), tally, figures, stop)) {
            interrupted.store(true);
            return;
          }
          figures.piece.zeroDraws = zeroDraws(plan_.seeds[index], figures.piece.counts.draws);
          runs[index] = figures;
          resetCounters(*counters, figures.maxChain);
          progress.runsDone.fetch_add(1, std::memory_order_relaxed);
          progress.spinsDone.fetch_add(figures.played.spins, std::memory_order_relaxed);
        }
      }
    } catch (const std::bad_alloc&) {
      outOfMemory.store(true);
    }
  };
  size_t started = onThreads(work);
  dispenser.finish();
  if (outOfMemory.load()) throw std::bad_alloc();
  if (cluster::anyOf(interrupted.load())) return false;
  merged_.clear();
  for (size_t t = 0; t < started; ++t) merged_.add(tallies_[t]);
  if (cluster::size() > 1) combineRanks(runs);
  if (cluster::rank() != 0) return true;
  for (size_t i = 0; i < runs.size(); ++i) runs[i].piece.budget = countedDraws_[i];
  result = analyse(odds, factor, limit, runs, merged_, plan_.generator);
  return true;
}

template <typename Work>
size_t StudyRunner::onThreads(Work& work) {
  std::vector<std::thread> threads;
  threads.reserve(tallies_.size() - 1);
  size_t started = 1;  // the tallies in play: this thread's and those of the threads that started
  try {
    for (; started < tallies_.size(); ++started) {
      if (faultAt(plan_.faults, FaultPoint::ThreadStart))
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      threads.emplace_back(work, std::ref(tallies_[started]));
    }
  } catch (const std::system_error&) {
    // The work goes to whoever asks, so the threads that did start do it all.
  }
  work(tallies_[0]);
  for (std::thread& thread : threads) thread.join();
  return started;
}

bool StudyRunner::runPeriods(const std::vector<std::pair<int, int>>& settings, std::vector<StudyResult>& results,
                             std::vector<RunFigures>& runs, Progress& progress, const std::atomic<bool>& stop) {
  results.assign(settings.size(), StudyResult{});
  runs.assign(settings.size(), RunFigures{});
  const RunLimit limit{0, 0, true};
  auto finish = [&](size_t i, const PieceHistograms& tally) {
    auto [odds, factor] = settings[i];
    runs[i].piece.zeroDraws = zeroDraws(plan_.seeds[0], runs[i].piece.counts.draws);
    runs[i].piece.budget = countedDraws_[0];
    results[i] = analyse(odds, factor, limit, {runs[i]}, tally, plan_.generator);
    progress.runsDone.fetch_add(1, std::memory_order_relaxed);
    progress.spinsDone.fetch_add(runs[i].played.spins, std::memory_order_relaxed);
  };
  // Few settings: each period shared among the threads. Many: a setting to a thread, each played
  // and analysed there as one run, which leaves no thread waiting on another's analysis. An ideal
  // stream has no waypoints to share it at: always a setting to a thread.
  if (2 * settings.size() < tallies_.size() && plan_.generator == Generator::Machine) {
    for (size_t i = 0; i < settings.size(); ++i) {
      if (!playPeriod(settings[i].first, settings[i].second, runs[i], stop)) return false;
      finish(i, merged_);
    }
    return true;
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> interrupted{false}, outOfMemory{false};
  auto work = [&](PieceHistograms& tally) {
    try {
      if (faultAt(plan_.faults, FaultPoint::RunMemory)) throw std::bad_alloc();
      auto counters = std::make_unique<RunCounters>(), scratch = std::make_unique<RunCounters>();
      RunPlay play{plan_.engine, countedDraws_[0], true, counters.get(), scratch.get()};
      play.generator = plan_.generator;
      for (size_t i = next++; i < settings.size() && !outOfMemory.load(); i = next++) {
        auto [odds, factor] = settings[i];
        tally.clear();
        if (stop.load(std::memory_order_relaxed) ||
            !playRun(play, runSettings(odds, factor, plan_.spins, 0), static_cast<uint16_t>(plan_.seeds[0]), tally,
                     runs[i], stop)) {
          interrupted.store(true);
          return;
        }
        resetCounters(*counters, runs[i].maxChain);
        finish(i, tally);
      }
    } catch (const std::bad_alloc&) {
      outOfMemory.store(true);
    }
  };
  onThreads(work);
  if (outOfMemory.load()) throw std::bad_alloc();
  return !interrupted.load();
}

bool StudyRunner::playPeriod(int odds, int factor, RunFigures& figures, const std::atomic<bool>& stop) {
  const RunSettings settings = runSettings(odds, factor, plan_.spins, 0);
  const uint64_t bound = countedDraws_[0];
  RandomSource seeded;
  seeded.seed(static_cast<uint16_t>(plan_.seeds[0]));
  // A few stretches a thread, so that none waits long for the last; the plays from every state
  // meet only where the raised mode can win.
  std::vector<Waypoint> from{startOf(seeded)};
  const size_t stretches = factor >= 1 ? 4 * tallies_.size() : 1;
  for (size_t k = 1; k < stretches; ++k) {
    std::optional<Waypoint> w = findWaypoint(settings, from.front(), bound / stretches * k, uint64_t{1} << 24);
    if (w && w->position > from.back().position && w->position < bound) from.push_back(*w);
  }
  std::vector<StretchFigures> parts(from.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> interrupted{false}, outOfMemory{false};
  auto work = [&](PieceHistograms& tally) {
    try {
      tally.clear();
      if (faultAt(plan_.faults, FaultPoint::RunMemory)) throw std::bad_alloc();
      auto counters = std::make_unique<RunCounters>(), scratch = std::make_unique<RunCounters>();
      const RunPlay play{plan_.engine, bound, true, counters.get(), scratch.get()};
      for (size_t i = next++; i < from.size() && !outOfMemory.load(); i = next++) {
        // A stretch up to the next waypoint is counted first, for its jackpots; the last one
        // ends at the bound.
        uint64_t jackpots = i + 1 < from.size() ? playStretch(plan_.engine, settings, from[i], from[i + 1], *scratch).jackpots : 0;
        if (!playRunStretch(play, settings, from[i], jackpots, bound - from[i].position, tally, parts[i], stop)) {
          interrupted.store(true);
          return;
        }
        resetCounters(*counters, std::max(parts[i].maxChain, parts[i].carriedEnd));
      }
    } catch (const std::bad_alloc&) {
      outOfMemory.store(true);
    }
  };
  size_t started = onThreads(work);
  if (outOfMemory.load()) throw std::bad_alloc();
  if (interrupted.load()) return false;
  merged_.clear();
  for (size_t t = 0; t < started; ++t) merged_.add(tallies_[t]);
  // The stretches in order: the chain running across a waypoint gets its length.
  figures = RunFigures{};
  PlayCounts& played = figures.played;
  uint64_t chain = 0;
  for (const StretchFigures& part : parts) {
    played += part.counts;
    figures.maxChain = std::max(figures.maxChain, part.maxChain);
    figures.longestDry = std::max(figures.longestDry, part.longestDry);
    if (part.carried && part.carriedEnd > 0) {
      uint64_t length = chain + part.carriedEnd;
      merged_.chains.end(length);
      ++played.chainsFinished;
      played.chainTotal += length;
      figures.maxChain = std::max(figures.maxChain, length);
      chain = part.openChain;
    } else {
      chain = part.carried ? chain + part.openChain : part.openChain;
    }
  }
  if (chain > 0) merged_.chains.cut(chain);
  figures.piece.counts = played;
  return true;
}

uint64_t StudyRunner::zeroDraws(int seed, uint64_t draws) const {
  // An ideal stream's zeros are one value of 32768 like any other, and not counted.
  return plan_.generator == Generator::Machine ? cycle_.zeroDraws(seed, draws) : 0;
}

void StudyRunner::combineRanks(std::vector<RunFigures>& runs) {
  // Each run's figures are in the slot of its seed on the rank that played it, and zero on the
  // others, so their sums are the figures.
  std::vector<uint64_t> words(runs.size() * RunFigures::kWords);
  for (size_t i = 0; i < runs.size(); ++i) runs[i].pack(&words[i * RunFigures::kWords]);
  merged_.packSums(words);
  cluster::sumIntoFirst(words);
  std::vector<uint64_t> maxima;
  merged_.packMaxima(maxima);
  cluster::maxIntoFirst(maxima);
  if (cluster::rank() != 0) return;
  for (size_t i = 0; i < runs.size(); ++i) runs[i].unpack(&words[i * RunFigures::kWords]);
  merged_.unpackSums(words.data() + runs.size() * RunFigures::kWords);
  merged_.unpackMaxima(maxima.data());
}

}  // namespace study
