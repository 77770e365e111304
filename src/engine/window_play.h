// Play where wins are frequent (a jackpot every few dozen spins or more often): the draws are
// classified a block at a time (draw_window.h) and the engine walks their bit masks from jackpot
// to jackpot, with the counters in registers and the bookkeeping of a jackpot done without
// branches, since branches on the draws' values are mispredicted often there.
#pragma once

#include <cstdint>

#include "engine/draw_scan.h"
#include "engine/draw_window.h"
#include "engine/engine.h"
#include "engine/random_source.h"

// The classification of the draws for one threshold, and whether it is played here.
struct ModeOdds {
  int16_t threshold = 0;
  bool frequent = false;  // wins are frequent enough to be played here
  DrawOdds odds;
};

enum class WindowOutcome {
  Stopped,       // a limit was met
  ReportFailed,  // a report's output failed
  ModeChanged,   // the threshold in force is neither of the two given, or not frequent
  NearLimit,     // 64 spins or fewer remain before the spin limit: the caller plays them
};

// Plays from `counters` while the mode in force (raised while raisedLeft is above 0) is frequent
// in `base` (threshold 1) or `raised` (the multiplier); the caller makes sure that the counters
// are such a state and that the jackpot limit does not stand met. Every jackpot is reported as
// reportJackpot does; `random` is left after the last draw used. One copy per vector instruction
// set, only where the build has them (x86-64): filled draw by draw, windows would cost more than
// the scan.
using WindowPlay = WindowOutcome (*)(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                                     const RunReport& report, const ModeOdds& base, const ModeOdds& raised);
WindowOutcome playWindowAvx2(const RunSettings&, RandomSource&, RunCounters&, const RunReport&, const ModeOdds&,
                             const ModeOdds&);
WindowOutcome playWindowAvx512(const RunSettings&, RandomSource&, RunCounters&, const RunReport&, const ModeOdds&,
                               const ModeOdds&);

enum class QuietOutcome {
  Won,           // at the next jackpot, which the caller scores and reports
  Left,          // where the play cannot go on: the caller plays on
  ReportFailed,  // a report's output failed, right after the jackpot reported
};

// Plays from `counters` with every jackpot scored inside the vector scan, in either mode, up to
// `quiet` jackpots; the counters are a state as for the window play. With a `report`, each of
// those jackpots is handed to it as reportJackpot does, in order (the report wants them all);
// without, no report needs to see them. Returns Won at the jackpot after them, with its spin
// counted and `random` left after its winning draw; Left where it cannot go on (fewer than 64
// spins before the stop, a lottery that runs past the view), with `random` after the last draw
// used; ReportFailed with the counters and `random` right after the jackpot whose report failed.
// x86-64 builds with AVX-512 only.
// With `cells` (BaseBlocks::cells() of the run's denominator) and a report's batch, the base
// mode's blocks are passed by their cells.
using QuietPlay = QuietOutcome (*)(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                                   const ModeOdds& base, const ModeOdds& raised, uint64_t maxSpins, uint32_t quiet,
                                   const RunReport* report, const uint16_t* cells);
QuietOutcome playQuietAvx512(const RunSettings&, RandomSource&, RunCounters&, const ModeOdds&, const ModeOdds&,
                             uint64_t, uint32_t, const RunReport*, const uint16_t*);

// The cells of BaseBlocks (base_blocks.h) for blocks `first` to first + count - 1 of the cycle.
void fillBaseBlocksAvx512(const RunSettings& settings, uint32_t first, uint32_t count, uint16_t* cells);
