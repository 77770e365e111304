// The fast engine: plays exactly the spins of the reference loop, faster.
//
// The engine's words:
// - scan: the search for the next winning spin among consecutive draws, many at once in vector
//   lanes that hold consecutive states of the one generator sequence (draw_scan.h); the usual
//   play where the odds are long;
// - block: 64 consecutive draws, classified into bit masks for every role a draw can play
//   (draw_window.h); the filler classifies them, one per instruction set;
// - window play: where wins are frequent, the walk over the blocks' masks from jackpot to jackpot
//   (window_play.h, window_walk.h);
// - quiet play: at long odds, the jackpots scored inside the scan without leaving it: those the
//   report does not want (RunReport::nextWanted) without a word, or each handed to a report that
//   wants them all from inside the loop, or written to its batch (RunReport::batch);
// - tally: a play's counters in registers; a jackpot only counts itself and keeps its lottery
//   outcome as one bit, and the chain counters are brought up to date from the bits a batch at a
//   time (flush);
// - event: where a play stops counting jackpots down: a jackpot the report wants, the jackpot
//   limit, or a full batch of the tally.
// Each instruction set has its folder (avx2/, avx512/) with its scan, filler and plays, built
// with its own flags and chosen at run time.
#pragma once

#include "engine/engine.h"

// Wins at least this often (1 in kFrequentOdds spins or more) are played on the classified
// window of draws: a scan there would mostly find its win in the first block and start again
// after every jackpot. Longer odds are scanned.
inline constexpr int kFrequentOdds = 128;

// The contract of playSpins with one of the fast engines (not Reference), which must be supported.
// With `blocks` (base_blocks.h) of the run's denominator, or null.
bool playSpinsFast(SpinEngine engine, const RunSettings& settings, RandomSource& random, RunCounters& counters,
                   const RunReport& report, const BaseBlocks* blocks);
