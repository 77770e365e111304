// The expected figures of each run's piece: the spins of the run that start within its draw
// budget (the draws up to the next start on the cycle), up to the run's own end. A piece is cut
// by whichever comes first, its budget or its run's limit, and which one it is depends on how the
// run plays (a run that wins fast escapes the cut), so neither a whole run's moments nor those of
// a fresh run of the piece's own spins are its expectation: both would condition on the outcome.
//
// The machine is followed draw by draw: a spin takes draws until one is below the spin draw's
// bound, a jackpot's lottery draws until one is below the lottery's. Then for a budget of b draws
//   E[piece] = A_base(b) - sum over d, s of P(the run ends after d draws in state s) A_s(b - d),
// where A_s(x) is the expected figures of the spins that start within x draws of a fresh start in
// state s, with no limit: the pieces' figures are the unlimited run's, less those of the spins
// that start after the run's own end. The law of the draws at the run's end comes from the
// generating function of one spin (or one jackpot) raised to the limit's power, on a grid of
// roots of unity, and an inverse FFT; A_s from a recursion over the draws, extended linearly once
// its increments are constant to double precision, as in finite_run.h.
#pragma once

#include <cstdint>
#include <vector>

namespace study {

// A draw's chances within the pieces (theory.h: the pieces' own chances).
struct DrawChances {
  double spinReject = 0;     // a spin draw at or above the spin draw's bound, drawn again
  double lotteryReject = 0;  // a lottery draw at or above the lottery's bound
  double baseWin = 0;        // an accepted spin draw wins, in base mode
  double raisedWin = 0;      // and in the raised mode; 0 when it never wins
  double variation = 0;      // an accepted lottery draw makes a variation jackpot
};

// The expected figures of one piece.
struct PieceMeans {
  double spins = 0;
  double jackpots = 0;
  double chainsFinished = 0;
  double chainTotal = 0;  // jackpots in the finished chains
  // The budget lies past every run's own end but for a share of the runs below the double
  // precision of these means: the piece is its whole run, and a whole run's moments are its own.
  bool whole = false;
};

// The run's own limit: `spins` spins, or `jackpots` jackpots when that is not 0.
struct OwnLimit {
  uint64_t spins = 0;
  uint64_t jackpots = 0;
};

// The means of the pieces with these budgets, in the order given, the law's transforms shared
// among up to `threads` threads (the same means on any number). Jackpot limits need a raised
// mode that wins (else a run may never end): without one, pass a spin limit.
std::vector<PieceMeans> pieceMeans(const DrawChances& chances, const OwnLimit& limit,
                                   const std::vector<uint64_t>& budgets, unsigned threads = 1);

// The same by following the joint law of draws and the limit's count draw by draw: the
// reference of pieceMeans, O(budget x limit), for small cases.
std::vector<PieceMeans> pieceMeansStepByStep(const DrawChances& chances, const OwnLimit& limit,
                                             const std::vector<uint64_t>& budgets);

}  // namespace study
