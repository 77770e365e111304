#include "study/play/cycle_map.h"

#include <algorithm>
#include <numeric>

#include "engine/draw_count.h"
#include "engine/random_source.h"

namespace study {

namespace {

constexpr uint64_t kSeeds = kSeedCount;
constexpr uint64_t kMargin = 3;  // the draws kept back before the next start

}  // namespace

CycleMap::CycleMap() : place_(kSeeds) {
  for (uint32_t seed = 0; seed < kSeeds; ++seed) place_[seed] = cyclePosition(seed);
  sorted_ = place_;
  std::sort(sorted_.begin(), sorted_.end());
}

std::vector<uint64_t> CycleMap::countedDraws(const std::vector<int>& seeds) const {
  std::vector<size_t> order(seeds.size());
  std::iota(order.begin(), order.end(), size_t{0});
  auto placeOf = [&](size_t i) { return place_[static_cast<size_t>(seeds[i])]; };
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return placeOf(a) < placeOf(b); });
  std::vector<uint64_t> counted(seeds.size());
  for (size_t k = 0; k < order.size(); ++k) {
    uint64_t here = placeOf(order[k]), next = placeOf(order[(k + 1) % order.size()]);
    // Distinct seeds lie at distinct places, so only a seed alone meets its own start.
    uint64_t gap = order.size() == 1 ? kOutputPeriod : (next + kOutputPeriod - here) % kOutputPeriod;
    counted[order[k]] = gap > kMargin ? gap - kMargin : 0;
  }
  return counted;
}

uint64_t CycleMap::zeroDraws(int seed, uint64_t draws) const {
  // Draw j of the run is 0 when the state after it, at place start + j + 1, is a seed's.
  uint64_t start = place_[static_cast<size_t>(seed)];
  uint64_t laps = draws / kOutputPeriod, rest = draws % kOutputPeriod;
  auto below = [&](uint64_t place) {  // the seeds' places below `place`, 0 to 2^31
    return static_cast<uint64_t>(std::lower_bound(sorted_.begin(), sorted_.end(), place) - sorted_.begin());
  };
  auto upTo = [&](uint64_t place) { return below(place + 1); };  // at or below
  uint64_t end = start + rest;  // the places start + 1 to end, around the cycle
  uint64_t within = end < kOutputPeriod ? upTo(end) - upTo(start) : kSeeds - upTo(start) + upTo(end - kOutputPeriod);
  return laps * kSeeds + within;
}

}  // namespace study
