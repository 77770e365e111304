// A run's jackpots as the study counts them: the mode in force read off their kinds, every count
// kept in 64 bits whatever the engine's counters do, and the piece's dry spells and chains added
// to the histograms until the piece ends.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/engine.h"
#include "study/statistics/piece_histograms.h"
#include "study/statistics/run_figures.h"

namespace study {

inline constexpr uint64_t kWholeRun = ~uint64_t{0};

struct RunState {
  PieceHistograms* histograms;
  RunFigures* figures;
  const std::atomic<bool>* stop;
  uint64_t pieceSpins = kWholeRun;  // where the piece ends, in spins
  bool pieceOpen = true;
  int raisedLeft = 0;
  uint64_t chainLength = 0;
  // A stretch of a run from a waypoint: the chain running at its start (`carried`) began before
  // it, so its length is known only to the run; where it finishes is kept for the run instead.
  bool carried = false;
  uint64_t carriedEnd = 0;

  Mode mode() const { return raisedLeft > 0 ? kRaised : kBase; }

  // Ends the piece `spins` spins into the run, which lies at or after the last jackpot counted:
  // the piece holds what the run has counted so far, and the dry spell and the chain in progress
  // there are cut off. Its draws are set at the run's end.
  void endPiece(uint64_t spins);
};

// Counts a jackpot, or (kUndo) takes back what counting it added to the histograms, the run's own
// figures being put back by the caller.
template <bool kUndo>
void recordJackpot(RunState& run, const JackpotEntry& entry);

// Counts `count` jackpots in order. The jackpots of a piece's inside, the piece neither ending
// among them nor holding a chain carried from before its stretch, are counted without a branch on
// their kinds, which the lottery makes a coin toss; any others one by one with recordJackpot.
void countJackpots(RunState& run, const JackpotEntry* entries, uint32_t count);
// The same without vector instructions, whatever the processor has: the path that countJackpots
// takes elsewhere, for the tests.
void countJackpotsPortable(RunState& run, const JackpotEntry* entries, uint32_t count);

}  // namespace study
