#include "study/statistics/theory.h"

#include <algorithm>
#include <array>

#include "engine/engine.h"

namespace study {

namespace {

// The chain's walk, one jackpot at a time: the chances to be alive in raised-2 and raised-1 after
// the length-th jackpot, and to end exactly with it. The variation jackpot that begins a chain is
// its first: alive in raised-2 at length 1.
constexpr size_t kTableLength = 128;
struct ChainTable {
  std::array<double, kTableLength> ends{};
  std::array<double, kTableLength> hazard{};
};

ChainTable makeChainTable() {
  ChainTable table;
  double two = 1.0, one = 0.0;  // alive at length 1
  for (size_t length = 2; length < kTableLength; ++length) {
    double alive = two + one;
    table.ends[length] = one * (2.0 / 3.0);
    table.hazard[length] = table.ends[length] / alive;
    double nextTwo = alive / 3.0;
    one = two * (2.0 / 3.0);
    two = nextTwo;
  }
  return table;
}

const ChainTable& chainTable() {
  static const ChainTable table = makeChainTable();
  return table;
}

}  // namespace

double winChance(int odds, int threshold) {
  if (threshold <= 0) return 0.0;
  return static_cast<double>(std::min(threshold, odds)) / odds;
}

namespace {

// The chance that an accepted draw below `bound` is one of `hits` values, 0 among them, when the
// zeros are a share `zeroShare` of all draws and the other draws are uniform on 1 to 32767.
double chanceWithin(double bound, double hits, double zeroShare) {
  double zeros = std::min(1.0, zeroShare * 32768.0 / bound);  // their share of the accepted draws
  return zeros + (1.0 - zeros) * (hits - 1.0) / (bound - 1.0);
}

}  // namespace

double winChanceWithin(int odds, int threshold, double zeroShare) {
  if (threshold <= 0) return 0.0;
  double bound = drawLimitOf(static_cast<int16_t>(odds));
  return chanceWithin(bound, winChance(odds, threshold) * bound, zeroShare);
}

double variationChanceWithin(double zeroShare) {
  return chanceWithin(kLotteryBound, kLotteryBound / 3.0, zeroShare);
}

double chainLengthChance(size_t length) {
  if (length < kTableLength) return chainTable().ends[length];
  // Past the table the walk has settled: each further length keeps 2/3 of the chains alive.
  double chance = chainTable().ends[kTableLength - 1];
  for (size_t i = kTableLength - 1; i < length; ++i) chance *= 2.0 / 3.0;
  return chance;
}

double chainEndHazard(size_t length) {
  if (length < kTableLength) return chainTable().hazard[length];
  return 1.0 / 3.0;
}

}  // namespace study
