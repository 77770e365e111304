// Samples drawn straight from the machine's laws, not by playing it, to calibrate the law tests:
// geometric dry spells and chain-walk chains, each cut off at a random point as a run's stop
// cuts them, and the per-length cells the study builds from them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "study/statistics/law_tests.h"
#include "study/statistics/theory.h"

namespace samples {

// Uniform on (0, 1) from 53 bits: the same on every standard library, unlike the distributions.
inline double uniform(std::mt19937_64& random) { return (static_cast<double>(random() >> 11) + 0.5) * 0x1p-53; }

// Geometric on 1, 2, ... with success chance p, by inversion.
inline uint64_t geometric(std::mt19937_64& random, double p) {
  return 1 + static_cast<uint64_t>(std::floor(std::log(uniform(random)) / std::log1p(-p)));
}

// A chain's length by the walk: raised-2 and raised-1, a variation jackpot (1 in 3) back to
// raised-2, any other one step down, the chain over at 0.
inline uint64_t chainLength(std::mt19937_64& random) {
  int left = 2;
  uint64_t length = 1;
  while (left > 0) {
    ++length;
    left = random() % 3 == 0 ? 2 : left - 1;
  }
  return length;
}

// Pieces that ended at each length, and pieces cut off there (having gone on through it).
struct Lengths {
  std::vector<uint64_t> ended, cut;
  void add(uint64_t length, uint64_t cutAt) {
    uint64_t top = std::min(length, cutAt);
    if (ended.size() <= top) ended.resize(top + 1), cut.resize(top + 1);
    ++(length <= cutAt ? ended : cut)[top];
  }
};

// The cells from `first` on of the law whose hazard at a length is hazard(length).
template <typename Hazard>
study::LawCells cells(const Lengths& lengths, size_t first, Hazard hazard, std::string piece) {
  study::LawCells law{std::move(piece), first, {}};
  std::vector<uint64_t> atRisk(lengths.ended.size() + 1, 0);
  for (size_t k = lengths.ended.size(); k-- > 1;) atRisk[k] = atRisk[k + 1] + lengths.ended[k] + lengths.cut[k];
  for (size_t k = first; k < lengths.ended.size(); ++k) {
    double h = hazard(k), risk = static_cast<double>(atRisk[k]);
    law.cells.push_back({lengths.ended[k], h * risk, h * (1 - h) * risk});
  }
  return law;
}

// `count` dry spells at win chance `p`, each cut off at a geometric point of mean `cutMean`
// spins, tested as the law of win chance `tested`.
inline study::LawCells drySpells(std::mt19937_64& random, uint64_t count, double p, double cutMean, double tested) {
  Lengths lengths;
  for (uint64_t i = 0; i < count; ++i) {
    // One statement a draw: the order of a call's arguments differs between compilers.
    uint64_t length = geometric(random, p);
    lengths.add(length, geometric(random, 1 / cutMean));
  }
  return cells(lengths, 1, [tested](size_t) { return tested; }, "dry spell");
}

// `count` chains, each cut off at a point uniform on 1 to 12 jackpots, from length 1 on (where
// the law makes going on certain).
inline study::LawCells chains(std::mt19937_64& random, uint64_t count) {
  Lengths lengths;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t length = chainLength(random);
    lengths.add(length, 1 + random() % 12);
  }
  return cells(lengths, 1, [](size_t k) { return study::chainEndHazard(k); }, "chain");
}

// The Kolmogorov-Smirnov distance of a sample from the uniform law on (0, 1).
inline double ksDistance(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  double n = static_cast<double>(values.size()), distance = 0;
  for (size_t i = 0; i < values.size(); ++i)
    distance = std::max({distance, (static_cast<double>(i) + 1) / n - values[i], values[i] - static_cast<double>(i) / n});
  return distance;
}

// P(D >= distance) over n draws: Kolmogorov's limit law with Stephens' correction for n.
inline double ksPValue(double distance, size_t n) {
  double root = std::sqrt(static_cast<double>(n));
  double t = (root + 0.12 + 0.11 / root) * distance, sum = 0;
  if (t < 0.3) return 1.0;  // P above 0.99999, where the series would need many terms
  for (int k = 1; k <= 100; ++k) sum += (k % 2 == 1 ? 2.0 : -2.0) * std::exp(-2.0 * k * k * t * t);
  return std::clamp(sum, 0.0, 1.0);
}

}  // namespace samples
