#include "study/study_result.h"

#include <algorithm>
#include <cmath>

#include "study/theory.h"

namespace study {

namespace {

// Fills the per-length figures of a law whose end chance at a length is hazard(length).
template <typename Hazard>
LawFit fitLaw(const LengthHistogram& histogram, size_t first, Hazard hazard) {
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
  std::vector<LengthCell> cells;
  std::vector<uint64_t> cutAt;
  // The pieces at risk at each length, from the longest down: all those that reached it.
  uint64_t atRisk = 0;
  for (size_t bin = fit.bound; bin >= 1; --bin) {
    atRisk += histogram.endedAt(bin) + histogram.cutAt(bin);
    if (bin > last || bin < first) continue;
    // The last bin holds each piece once for every length from the bound to its own.
    uint64_t risk = bin == fit.bound ? atRisk + histogram.pastBound() : atRisk;
    double h = hazard(bin);
    LengthCell cell{histogram.endedAt(bin), h * static_cast<double>(risk), h * (1.0 - h) * static_cast<double>(risk)};
    cells.push_back(cell);
    cutAt.push_back(histogram.cutAt(bin));
  }
  std::reverse(cells.begin(), cells.end());
  std::reverse(cutAt.begin(), cutAt.end());
  fit.cutAt = std::move(cutAt);
  for (const LengthCell& cell : cells) {
    fit.observed.push_back(cell.observed);
    fit.expected.push_back(cell.expected);
  }
  fit.test = fitTest(cells);
  return fit;
}

// Kaplan-Meier: the product of (1 - ended / at risk) over the lengths below `length`.
double survivalObserved(const LawFit& fit, uint64_t length) {
  double survival = 1.0;
  uint64_t atRisk = fit.ended + fit.cut;
  for (size_t i = 0; i < fit.observed.size() && fit.first + i < length; ++i) {
    if (atRisk > 0) survival *= 1.0 - static_cast<double>(fit.observed[i]) / static_cast<double>(atRisk);
    // Those ended or cut off at this length are no longer at risk at the next one.
    atRisk -= std::min(atRisk, fit.observed[i] + fit.cutAt[i]);
  }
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

std::optional<double> ratio(uint64_t a, uint64_t b) {
  if (b == 0) return std::nullopt;
  return static_cast<double>(a) / static_cast<double>(b);
}

}  // namespace

StudyResult analyse(int odds, int factor, const std::vector<RunFigures>& runs, const Tally& tally) {
  StudyResult result;
  result.odds = odds;
  result.factor = factor;
  result.runs = runs.size();
  std::vector<uint64_t> jackpots, maxChains, longestDry;
  for (const RunFigures& run : runs) {
    result.spins += run.played.spins;
    result.jackpots += run.played.jackpots;
    result.variations += run.played.variations;
    result.chainsBegun += run.played.chainsBegun;
    result.chainsFinished += run.played.chainsFinished;
    result.chainTotal += run.played.chainTotal;
    result.draws += run.played.draws;
    result.overlap.countedDraws += run.piece.counts.draws;
    if (run.piece.cut) ++result.overlap.runsMeetingAnother;
    jackpots.push_back(run.played.jackpots);
    maxChains.push_back(run.maxChain);
    longestDry.push_back(run.longestDry);
  }
  result.overlap.repeatedDrawShare =
      result.draws == 0 ? 0.0 : 1.0 - static_cast<double>(result.overlap.countedDraws) / static_cast<double>(result.draws);
  result.spinsPerJackpot = {ratio(result.spins, result.jackpots), spinsPerJackpot(odds, factor)};
  result.variationShare = {ratio(result.variations, result.jackpots), kVariationShare};
  result.meanChainLength = {ratio(result.chainTotal, result.chainsFinished), kMeanChainLength};

  result.chainLength = fitLaw(tally.chains, 3, [](size_t length) { return chainEndHazard(length); });
  const int thresholds[2] = {1, factor};
  for (size_t mode : {kBase, kRaised}) {
    double p = winChance(odds, thresholds[mode]);
    LawFit& fit = result.dry[mode];
    fit = fitLaw(tally.dry[mode], 1, [p](size_t) { return p; });
    fit.chance = p;
    if (p > 0) {
      for (double times : {1.0, 2.0, 3.0, 5.0}) {
        uint64_t length = static_cast<uint64_t>(std::llround(times / p));
        fit.survival.push_back({length, survivalObserved(fit, length), std::pow(1.0 - p, static_cast<double>(length - 1))});
      }
    }
  }
  result.jackpotsPerRun = spreadOf(jackpots);
  result.maxChainPerRun = spreadOf(maxChains);
  result.longestDryPerRun = spreadOf(longestDry);
  std::sort(jackpots.begin(), jackpots.end());
  result.sortedJackpots = std::move(jackpots);
  return result;
}

}  // namespace study
