#include "study/statistics/study_result.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "engine/waypoints.h"
#include "platform/shared_work.h"
#include "study/statistics/finite_run.h"
#include "study/statistics/piece_figures.h"
#include "study/statistics/theory.h"

namespace study {

namespace {

// Fills the per-length figures of a law whose end chance at a length is hazard(length), and tests
// the law on them.
template <typename Hazard>
LawFit fitLaw(const LengthHistogram& histogram, size_t first, const char* piece, bool constantHazard, Hazard hazard) {
  LawFit fit;
  fit.first = first;
  fit.bound = histogram.bound();
  fit.longest = histogram.longest();
  size_t last = 0;  // the highest bin anything reached
  for (size_t bin = 1; bin <= fit.bound; ++bin) {
    fit.ended += histogram.endedAt(bin);
    fit.cut += histogram.cutAt(bin);
    if (histogram.endedAt(bin) + histogram.cutAt(bin) > 0) last = bin;
  }
  LawCells law{piece, first, {}};
  // The pieces at risk at each length, from the longest down: all those that reached it.
  uint64_t atRisk = 0;
  for (size_t bin = fit.bound; bin >= 1; --bin) {
    atRisk += histogram.endedAt(bin) + histogram.cutAt(bin);
    if (bin > last || bin < first) continue;
    // The last bin holds each piece once for every length from the bound to its own.
    uint64_t risk = bin == fit.bound ? atRisk + histogram.pastBound() : atRisk;
    double h = hazard(bin);
    law.cells.push_back({histogram.endedAt(bin), h * static_cast<double>(risk), h * (1.0 - h) * static_cast<double>(risk)});
    fit.cutAt.push_back(histogram.cutAt(bin));
    fit.atRisk.push_back(risk);
  }
  std::reverse(law.cells.begin(), law.cells.end());
  std::reverse(fit.cutAt.begin(), fit.cutAt.end());
  std::reverse(fit.atRisk.begin(), fit.atRisk.end());
  for (const LengthCell& cell : law.cells) {
    fit.observed.push_back(cell.observed);
    fit.expected.push_back(cell.expected);
    fit.variance.push_back(cell.variance);
  }
  fit.tests = testLaw(law, constantHazard);
  return fit;
}

// Kaplan-Meier: the product of (1 - ended / at risk) over the lengths below `length`.
double survivalObserved(const LawFit& fit, uint64_t length) {
  double survival = 1.0;
  for (size_t i = 0; i < fit.observed.size() && fit.first + i < length; ++i)
    if (fit.atRisk[i] > 0) survival *= 1.0 - static_cast<double>(fit.observed[i]) / static_cast<double>(fit.atRisk[i]);
  return survival;
}

// Sums of squares of 64-bit figures over 65,536 runs need more than 64 bits.
__extension__ typedef unsigned __int128 Wide;

Spread spreadOf(std::vector<uint64_t> values) {
  Spread spread;
  if (values.empty()) return spread;
  std::sort(values.begin(), values.end());
  Wide sum = 0, squares = 0;
  for (uint64_t v : values) {
    sum += v;
    squares += static_cast<Wide>(v) * v;
  }
  double n = static_cast<double>(values.size());
  spread.mean = static_cast<double>(sum) / n;
  // n * sum of squares - sum^2 is exact in 128 bits for these sizes.
  Wide spreadSum = static_cast<Wide>(values.size()) * squares - sum * sum;
  spread.deviation = std::sqrt(static_cast<double>(spreadSum)) / n;
  for (size_t i = 0; i < kQuantiles.size(); ++i) {
    double rank = std::ceil(kQuantiles[i] * n);
    size_t index = rank < 1 ? 0 : static_cast<size_t>(rank) - 1;
    spread.quantiles[i] = values[std::min(index, values.size() - 1)];
  }
  return spread;
}

std::optional<double> ratio(double a, double b) {
  if (b == 0) return std::nullopt;
  return a / b;
}

// The moments of the runs that were asked for: one run of the limit, or of the period's piece.
RunMoments askedFor(const FiniteRunModel& model, const RunLimit& limit, const std::vector<RunFigures>& runs,
                    std::string& whyNone) {
  if (limit.period) return model.spins(runs.empty() ? 1 : runs.front().played.spins);
  if (limit.jackpots == 0) return model.spins(limit.spins);
  Exact<RunMoments> moments = model.jackpots(limit.jackpots);
  if (!moments.value) whyNone = std::string(moments.whyNone);
  return moments.value ? *moments.value : RunMoments{};
}

// A whole period's one piece, against a run of its own spins.
RunMoments periodMoments(const FiniteRunModel& model, const std::vector<RunFigures>& runs) {
  return model.spins(runs.empty() || runs.front().piece.counts.spins == 0 ? 1 : runs.front().piece.counts.spins);
}

void setZ(Figure& figure) {
  if (figure.distinctObserved && figure.distinctExpected && figure.standardError && *figure.standardError > 0)
    figure.z = (*figure.distinctObserved - *figure.distinctExpected) / *figure.standardError;
}

double count(uint64_t v) { return static_cast<double>(v); }

// The runs' figures added up, and each run's own kept for their spreads.
struct RunTallies {
  PlayCounts pieces;
  uint64_t zeroDraws = 0;
  std::vector<uint64_t> jackpots, maxChains, longestDry;
};

RunTallies tallyRuns(const std::vector<RunFigures>& runs, StudyResult& result) {
  RunTallies tallies;
  for (const RunFigures& run : runs) {
    result.played += run.played;
    tallies.pieces += run.piece.counts;
    tallies.zeroDraws += run.piece.zeroDraws;
    if (run.piece.cut) ++result.overlap.runsMeetingAnother;
    tallies.jackpots.push_back(run.played.jackpots);
    tallies.maxChains.push_back(run.maxChain);
    tallies.longestDry.push_back(run.longestDry);
  }
  result.overlap.countedDraws = tallies.pieces.draws;
  result.overlap.repeatedDrawShare =
      result.played.draws == 0 ? 0.0 : 1.0 - static_cast<double>(tallies.pieces.draws) / static_cast<double>(result.played.draws);
  result.overlap.zeroDraws = tallies.zeroDraws;
  return tallies;
}

// The pieces' own chances: their draws hold the zeros of the starts they run past, and no other.
// That is the machine's generator alone, whose 0 comes only on its way into a seed's state. An
// ideal stream's 0 is one value of 32768 like any other, wherever a piece starts or ends, so
// its pieces' chances are the machine's own.
struct PieceChances {
  double zeroShare;
  WinChances machine, within;
  double variationWithin;
};

PieceChances pieceChances(int odds, int factor, bool ideal, const RunTallies& tallies) {
  const double zeroShare = tallies.pieces.draws == 0 ? 0.0 : count(tallies.zeroDraws) / count(tallies.pieces.draws);
  const WinChances machine{winChance(odds, 1), winChance(odds, factor)};
  const WinChances within =
      ideal ? machine : WinChances{winChanceWithin(odds, 1, zeroShare), winChanceWithin(odds, factor, zeroShare)};
  const double variationWithin = ideal ? kVariationShare : variationChanceWithin(zeroShare);
  return {zeroShare, machine, within, variationWithin};
}

// No run or piece is longer than the longest run played: the models need go no further.
LongestRuns longestOf(const RunLimit& limit, const std::vector<RunFigures>& runs) {
  LongestRuns longest{1, limit.jackpots > 0 && !limit.period ? limit.jackpots : 1};
  for (const RunFigures& run : runs) longest.spins = std::max(longest.spins, run.played.spins);
  if (limit.jackpots == 0 && !limit.period) longest.spins = std::max<uint64_t>(longest.spins, limit.spins);
  return longest;
}

// What the figures are tested against: the two models, the moments of the runs asked for and of
// the period's piece, and the pieces' own figures.
struct Expectations {
  std::optional<FiniteRunModel> machineModel, withinModel;
  std::string whyNone;
  RunMoments asked, counted;
  PieceFigures onPieces;
};

void findExpectations(Setting setting, const RunLimit& limit, const std::vector<RunFigures>& runs, Generator generator,
                      unsigned threads, const PieceChances& chances, Expectations& e) {
  const int odds = setting.odds, factor = setting.factor;
  const bool ideal = generator == Generator::Ideal;
  // The two models and the pieces' means, each a computation of its own, found side by side.
  const DrawChances drawsWithin = drawChancesWithin(odds, factor, ideal ? 1.0 / 32768 : chances.zeroShare);
  const LongestRuns longest = longestOf(limit, runs);
  std::vector<PieceMeans> means;
  shareWork(threads, limit.period ? 2 : 3, [&](size_t part) {
    if (part == 0) e.machineModel.emplace(odds, factor, chances.machine, longest);
    else if (part == 1) e.withinModel.emplace(odds, factor, chances.within, longest);
    else means = pieceMeansOf(drawsWithin, limit, runs, threads > 2 ? threads - 2 : 1);
  });
  const FiniteRunModel &model = *e.machineModel, &piecesModel = *e.withinModel;
  e.asked = askedFor(model, limit, runs, e.whyNone);
  e.counted = limit.period ? periodMoments(piecesModel, runs) : RunMoments{};
  e.onPieces = limit.period ? PieceFigures{} : pieceFigures(piecesModel, drawsWithin, limit, runs, means);
}

// Spins per jackpot: a run of spins fixes its spins and a run of jackpots its jackpots, so
// within a piece only one of the two varies.
void setSpinsPerJackpot(Setting setting, const RunLimit& limit, const PlayCounts& pieces, const Expectations& e,
                        StudyResult& result) {
  Figure& spj = result.spinsPerJackpot;
  spj.observed = ratio(count(result.played.spins), count(result.played.jackpots));
  if (e.whyNone.empty()) spj.expected = ratio(e.asked.spins.mean, e.asked.jackpots.mean);
  else spj.whyNone = e.whyNone;
  if (setting.factor > 0) spj.longRun = spinsPerJackpot(setting.odds, setting.factor);
  spj.distinctObserved = ratio(count(pieces.spins), count(pieces.jackpots));
  const RunMoments& counted = e.counted;
  if (!limit.period) {
    spj.distinctExpected = e.onPieces.spinsPerJackpot.expected;
    spj.standardError = e.onPieces.spinsPerJackpot.standardError;
  } else if (counted.jackpots.mean > 0) {
    double s = counted.spins.mean, j = counted.jackpots.mean;
    spj.distinctExpected = s / j;
    spj.standardError = std::sqrt(counted.spins.variance / (j * j) + s * s * counted.jackpots.variance / (j * j * j * j));
  }
  setZ(spj);
}

// The lottery: each jackpot a variation jackpot with chance 1/3, whatever the run did.
void setVariationShare(const PlayCounts& pieces, double variationWithin, StudyResult& result) {
  Figure& share = result.variationShare;
  share.observed = ratio(count(result.played.variations), count(result.played.jackpots));
  share.expected = share.longRun = kVariationShare;
  share.distinctObserved = ratio(count(pieces.variations), count(pieces.jackpots));
  share.distinctExpected = variationWithin;
  if (pieces.jackpots > 0) share.standardError = std::sqrt(variationWithin * (1 - variationWithin) / count(pieces.jackpots));
  setZ(share);
  result.lotteryShare = shareTest(pieces.variations, pieces.jackpots, variationWithin);
}

// The finished chains' mean length: the stop cuts off the long chains first, so a short run's
// finished chains are shorter than the long run's.
void setMeanChainLength(Setting setting, const RunLimit& limit, const PlayCounts& pieces, const Expectations& e,
                        StudyResult& result) {
  Figure& chain = result.meanChainLength;
  chain.observed = ratio(count(result.played.chainTotal), count(result.played.chainsFinished));
  if (e.whyNone.empty()) {
    Exact<double> mean = e.machineModel->meanChainLength(e.asked);
    chain.expected = mean.value;
    chain.whyNone = std::string(mean.whyNone);
  } else {
    chain.whyNone = e.whyNone;
  }
  if (setting.factor > 0) chain.longRun = kMeanChainLength;
  chain.distinctObserved = ratio(count(pieces.chainTotal), count(pieces.chainsFinished));
  const RunMoments& counted = e.counted;
  if (!limit.period) {
    chain.distinctExpected = e.onPieces.meanChainLength.expected;
    chain.standardError = e.onPieces.meanChainLength.standardError;
  } else if ((chain.distinctExpected = e.withinModel->meanChainLength(counted).value) && counted.chainsFinished.mean > 0) {
    double r = *chain.distinctExpected, f = counted.chainsFinished.mean;
    double variance = counted.chainTotal.variance - 2 * r * counted.finishedCovariance + r * r * counted.chainsFinished.variance;
    chain.standardError = std::sqrt(std::max(0.0, variance)) / f;
  }
  setZ(chain);
}

// The three laws' fits, each on its own histogram, side by side.
void fitLaws(const PieceHistograms& histograms, const double (&chances)[2], unsigned threads, StudyResult& result) {
  shareWork(threads, 3, [&](size_t part) {
    if (part == 0) {
      result.chainLength = fitLaw(histograms.chains, 3, "chain", false, [](size_t length) { return chainEndHazard(length); });
    } else {
      const double p = chances[part - 1];
      result.dry[part - 1] = fitLaw(histograms.dry[part - 1], 1, "dry spell", true, [p](size_t) { return p; });
    }
  });
}

void addChainSurvival(StudyResult& result) {
  for (uint64_t length : {5u, 10u, 15u, 20u}) {
    double expected = 1.0;
    for (size_t l = 0; l < length; ++l) expected -= chainLengthChance(l);
    result.chainLength.survival.push_back({length, survivalObserved(result.chainLength, length), std::max(0.0, expected)});
  }
}

void addDrySurvival(Setting setting, const double (&chances)[2], StudyResult& result) {
  const int thresholds[2] = {1, setting.factor};
  for (size_t mode : {kBase, kRaised}) {
    double p = chances[mode];
    LawFit& fit = result.dry[mode];
    fit.chance = p;
    fit.machineChance = winChance(setting.odds, thresholds[mode]);
    if (p > 0) {
      for (double times : {1.0, 2.0, 3.0, 5.0}) {
        uint64_t length = static_cast<uint64_t>(std::llround(times / fit.machineChance));
        fit.survival.push_back({length, survivalObserved(fit, length), std::pow(1.0 - p, static_cast<double>(length - 1))});
      }
    }
  }
}

void setSpreads(const RunLimit& limit, RunTallies& tallies, Expectations& e, StudyResult& result) {
  result.jackpotsPerRun = spreadOf(tallies.jackpots);
  result.maxChainPerRun = spreadOf(tallies.maxChains);
  result.longestDryPerRun = spreadOf(tallies.longestDry);
  if (limit.jackpots == 0 && !limit.period) {
    result.jackpotsPerRunExpected = e.asked.jackpots.mean;
    result.jackpotsPerRunDeviation = std::sqrt(e.asked.jackpots.variance);
  }
  result.spinsPerJackpotDeviations = std::move(e.onPieces.spinsPerJackpotDeviations);
  std::sort(tallies.jackpots.begin(), tallies.jackpots.end());
  result.sortedJackpots = std::move(tallies.jackpots);
}

}  // namespace

StudyResult analyse(Setting setting, const RunLimit& limit, const std::vector<RunFigures>& runs,
                    const PieceHistograms& histograms, Generator generator, unsigned threads) {
  StudyResult result;
  result.setting = setting;
  result.period = limit.period;
  result.generator = generator;
  result.runs = runs.size();
  RunTallies tallies = tallyRuns(runs, result);
  const PieceChances chances = pieceChances(setting.odds, setting.factor, generator == Generator::Ideal, tallies);
  Expectations e;
  findExpectations(setting, limit, runs, generator, threads, chances, e);
  setSpinsPerJackpot(setting, limit, tallies.pieces, e, result);
  setVariationShare(tallies.pieces, chances.variationWithin, result);
  setMeanChainLength(setting, limit, tallies.pieces, e, result);
  const double withinChances[2] = {chances.within.base, chances.within.raised};
  fitLaws(histograms, withinChances, threads, result);
  addChainSurvival(result);
  addDrySurvival(setting, withinChances, result);
  setSpreads(limit, tallies, e, result);
  return result;
}

}  // namespace study
