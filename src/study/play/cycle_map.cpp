#include "study/play/cycle_map.h"

#include <algorithm>
#include <array>

#include "engine/draw_count.h"
#include "engine/random_source.h"

namespace study {

namespace {

constexpr uint64_t kSeeds = kSeedCount;
constexpr uint64_t kMargin = 3;  // the draws kept back before the next start

// The jumps of 2^i steps, i from 0 to 31.
std::array<Jump, 32> jumpPowers() {
  std::array<Jump, 32> powers;
  Jump power{kStepFactor, kStepIncrement};
  for (Jump& p : powers) p = power, power = twice(power);
  return powers;
}

// stepsBetween(0, seed) for a block of consecutive seeds, bit by bit as it does (the jump of 2^i
// steps leaves the lowest i bits as they are and flips bit i), each seed's jump taken or not by a
// mask instead of a branch, and the seeds side by side so that the loop over them is a vector's.
constexpr uint32_t kBlock = 1024;

inline __attribute__((always_inline)) void stepsOfBlock(uint32_t first, uint32_t* steps) {
  static const std::array<Jump, 32> powers = jumpPowers();
  uint32_t state[kBlock];
  for (uint32_t i = 0; i < kBlock; ++i) state[i] = 0, steps[i] = 0;
  for (uint32_t bit = 0; bit < 32; ++bit) {
    const Jump jump = powers[bit];
    for (uint32_t i = 0; i < kBlock; ++i) {
      const uint32_t take = 0u - (((state[i] ^ (first + i)) >> bit) & 1u);
      state[i] = (state[i] & ~take) | (jumped(state[i], jump) & take);
      steps[i] |= (1u << bit) & take;
    }
  }
}

void stepsPortable(uint32_t first, uint32_t* steps) { stepsOfBlock(first, steps); }

#if defined(__x86_64__)
__attribute__((target("avx2"))) void stepsAvx2(uint32_t first, uint32_t* steps) { stepsOfBlock(first, steps); }
#endif

// The seeds in the order of their places: a radix sort, 11 bits of the place at a time.
std::vector<uint32_t> seedsInOrder(const std::vector<uint32_t>& place) {
  std::vector<uint32_t> order(kSeeds), other(kSeeds);
  for (uint32_t seed = 0; seed < kSeeds; ++seed) order[seed] = seed;
  for (uint32_t shift = 0; shift < 32; shift += 11) {
    std::array<uint32_t, 2049> start{};
    for (uint32_t seed : order) ++start[((place[seed] >> shift) & 2047u) + 1];
    for (size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
    for (uint32_t seed : order) other[start[(place[seed] >> shift) & 2047u]++] = seed;
    order.swap(other);
  }
  return order;
}

}  // namespace

std::vector<uint32_t> seedPlaces() {
  std::vector<uint32_t> place(kSeeds);
  auto steps = stepsPortable;
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) steps = stepsAvx2;
#endif
  for (uint32_t first = 0; first < kSeeds; first += kBlock) steps(first, &place[first]);
  for (uint32_t& p : place) p &= static_cast<uint32_t>(kOutputPeriod - 1);
  return place;
}

CycleMap::CycleMap() : place_(seedPlaces()), rank_(kSeeds) {
  const std::vector<uint32_t> order = seedsInOrder(place_);
  sorted_.resize(kSeeds);
  for (uint32_t r = 0; r < kSeeds; ++r) sorted_[r] = place_[order[r]], rank_[order[r]] = r;
}

const CycleMap& CycleMap::shared() {
  static const CycleMap map;
  return map;
}

std::vector<uint64_t> CycleMap::countedDraws(const std::vector<int>& seeds) const {
  // The seeds along the cycle, by the ranks of their places: distinct seeds have distinct ranks.
  std::vector<int32_t> atRank(kSeeds, -1);
  for (size_t i = 0; i < seeds.size(); ++i) atRank[rank_[static_cast<size_t>(seeds[i])]] = static_cast<int32_t>(i);
  std::vector<size_t> order;
  order.reserve(seeds.size());
  for (int32_t i : atRank)
    if (i >= 0) order.push_back(static_cast<size_t>(i));
  auto placeOf = [&](size_t i) { return place_[static_cast<size_t>(seeds[i])]; };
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
