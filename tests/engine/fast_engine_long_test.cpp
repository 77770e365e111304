// Long runs of the fast engine against the reference loop, checksummed: hundreds of millions of
// spins, and a mode that cannot win played for all 2^32 spins.
#include <gtest/gtest.h>

#include "engine_comparison.h"

namespace {

// Long runs, checksummed: the brief workload and frequent wins, each hundreds of millions of spins.
TEST(FastEngineLongTest, LongRunsMatch) {
  expectSameAsReference(settingsFor(391, 7, -1, 1000000), 1, {.keepEntries = false});
  expectSameAsReference(settingsFor(4, 7, -1, 20000000), 1, {.keepEntries = false});
  expectSameAsReference(settingsFor(999, 3, 300000000, -1), 7, {.keepEntries = false});
}

// A mode that can never win, entered with the spin counter at its limit: 2^32 spins to the stop.
TEST(FastEngineLongTest, UnwinnableModeRunsAllTwoToThe32Spins) {
  RunCounters start;
  start.spinCount = 12345;
  start.raisedLeft = 2;
  start.threshold = 0;
  RunSettings settings = settingsFor(391, 0, 12345, -1);
  expectSameAsReference(settings, 99, {.start = &start, .keepEntries = false});
}

}  // namespace
