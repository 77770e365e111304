// One run of a study, played by the engine with every jackpot reported, and what it leaves: the
// run's own figures as played, and the dry spells and chains of its counted piece added to the
// thread's histograms.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base_blocks.h"
#include "engine/engine.h"
#include "engine/waypoints.h"
#include "study/request/generator.h"
#include "study/request/run_limit.h"
#include "study/request/setting.h"
#include "study/statistics/piece_histograms.h"
#include "study/statistics/run_figures.h"

namespace study {

// The engine's settings for a run of `limit` at this setting.
RunSettings runSettings(Setting setting, const RunLimit& limit);

// Makes `counters` those of a fresh run, after a run whose longest finished chain was
// `maxChain`: only the histogram cells it can have touched are cleared.
void resetCounters(RunCounters& counters, uint64_t maxChain);

// What playRun needs besides the run's settings and seed.
struct RunPlay {
  SpinEngine engine = SpinEngine::Reference;
  uint64_t countedDraws = 0;  // the piece takes the spins that start within these draws
  bool stopAtCut = false;     // the run itself ends where its piece does (a whole period)
  RunCounters* counters;      // those of a fresh run; left as the run ends
  RunCounters* scratch;       // the histogram all zero; left so
  // Tests only: the spins of a run's first stretch, in place of one that stops short of the
  // counted draws, to make it pass them and be played again.
  uint64_t firstStretch = 0;
  // Ideal: the run plays a stream of its own, seeded from its seed, on the reference loop, its
  // piece cut at the same counted draws; the engine above is not used.
  Generator generator = Generator::Machine;
  // The base mode's blocks of the run's odds, made beforehand for the engine to read; or null.
  const BaseBlocks* baseBlocks = nullptr;
};

// The jackpots that a run's report takes from the engine at a time: the stop is seen between
// two batches.
inline constexpr uint32_t kJackpotBatch = 256;

// Plays one run from `seed` and adds its piece's dry spells and chains to `histograms`. False when
// `stop` was seen set: the run was cut short and neither the histograms nor `figures` may be used.
// The piece's zero draws are left to the study.
bool playRun(const RunPlay& play, const RunSettings& settings, uint16_t seed, PieceHistograms& histograms,
             RunFigures& figures, const std::atomic<bool>& stop);

// What a stretch of a run between two waypoints, or from one to the run's end, leaves beside its
// dry spells and the chains begun in it, which go to the histograms: its counts, and the chains at its
// two ends, whose lengths only the run as a whole knows.
struct StretchFigures {
  PlayCounts counts;         // the chain running at the start is not among the finished
  uint64_t maxChain = 0;     // of the chains begun and finished in it
  uint64_t longestDry = 0;
  bool carried = false;      // a chain was running at its start
  uint64_t carriedEnd = 0;   // that chain's jackpots in it, when it finished in it; else 0
  uint64_t openChain = 0;    // the jackpots in it of the chain running at its end, 0 for none
};

// Plays the stretch of a run from waypoint `from` to the waypoint `jackpots` jackpots later, or,
// with `jackpots` 0, the spins that start within its next `bound` draws, the dry spell in progress
// there cut off; adds its dry spells and chains to `histograms`. False when `stop` was seen set. The
// blocks in `play` as for playRun.
bool playRunStretch(const RunPlay& play, const RunSettings& settings, const Waypoint& from, uint64_t jackpots,
                    uint64_t bound, PieceHistograms& histograms, StretchFigures& stretch, const std::atomic<bool>& stop);

}  // namespace study
