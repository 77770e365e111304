// The headline figures of a study on distinct draws: the pieces' spins per jackpot and mean
// finished chain, against their expectations (piece_law.h), with standard errors.
//
// The pieces are independent, as they share no draw. A piece that its run's end or its budget
// may cut has no law of its spread that could be had at the cost of its mean, so its share of the
// variance is its own squared deviation from its exact expectation, which is unbiased for it; a
// piece that is its whole run keeps the exact variance of a whole run (finite_run.h).
#pragma once

#include <optional>
#include <vector>

#include "study/statistics/finite_run.h"
#include "study/statistics/piece_law.h"
#include "study/statistics/run_figures.h"

namespace study {

struct RunLimit;

// A ratio of the pieces' sums: its expectation, the ratio of the expected sums, and the standard
// error of the observed one (the delta method).
struct PieceRatio {
  std::optional<double> expected, standardError;
};

// None where the model has none (a run of jackpots whose raised mode never wins): the figure's
// own reason, from the run asked for, says why.
struct PieceFigures {
  PieceRatio spinsPerJackpot, meanChainLength;
  // Each piece's deviation from its expectation in spins less r times jackpots, over the expected
  // jackpots of all pieces: the observed ratio's error is their sum, to first order. Two studies
  // of the same seeds have their pieces cut at the same starts, and these pair them.
  std::vector<double> spinsPerJackpotDeviations;
};

// Two studies' spinsPerJackpotDeviations, piece by piece, as pairs: the standard error of the
// difference of their spins per jackpot, and the pairs' correlation. None when they do not pair.
struct Pairing {
  std::optional<double> standardError, correlation;
};
Pairing pairedDifference(const std::vector<double>& first, const std::vector<double>& second);

// A draw's chances within the pieces, whose draws hold zeros as a share `zeroShare` of them.
DrawChances drawChancesWithin(int odds, int factor, double zeroShare);

// The expected figures of the pieces of `runs` (not a whole period's, which is one run of its
// own): each piece under the law of the run asked for, cut at its budget, at the pieces' own
// chances, found on up to `threads` threads. None when a run of jackpots may never end.
std::vector<PieceMeans> pieceMeansOf(const DrawChances& chances, const RunLimit& limit, const std::vector<RunFigures>& runs,
                                     unsigned threads);

// The figures of the pieces of `runs` against those means; none without them.
PieceFigures pieceFigures(const FiniteRunModel& model, const DrawChances& chances, const RunLimit& limit,
                          const std::vector<RunFigures>& runs, const std::vector<PieceMeans>& means);

}  // namespace study
