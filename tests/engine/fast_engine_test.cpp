// The fast engine against the reference loop: every reported jackpot, the final counters (histogram
// included), the generator's state and the result, for every instruction set this machine has.
#include <gtest/gtest.h>

#include "engine/base_blocks.h"
#include "engine/draw_scan.h"
#include "engine_comparison.h"

namespace {

TEST(DrawOddsTest, ClassifiesEveryDrawAsTheRemainderDoes) {
  for (int d = 4; d <= 999; ++d) {
    int drawLimit = drawLimitOf(static_cast<int16_t>(d));
    for (int t : {-1, 0, 1, 2, 7, d / 2, d - 1, d, d + 1}) {
      DrawOdds odds = makeDrawOdds(drawLimit, d, t);
      for (uint32_t v = 0; v < 32768; ++v) {
        bool wins = static_cast<int>(v % static_cast<uint32_t>(d)) < t;
        if (drawWins(odds, v) != wins) FAIL() << "1/" << d << " threshold " << t << " draw " << v;
        // The 16-bit form, as the vector classification computes it.
        uint32_t quotient = ((v * odds.quotientFactor) >> 16) >> odds.quotientShift;
        uint32_t remainder = (v - quotient * odds.denominator) & 0xffffu;
        if ((remainder < odds.remainderBound) != wins) FAIL() << "16 bits: 1/" << d << " threshold " << t << " draw " << v;
      }
    }
  }
}

// Every kernel finds the same spin from the same state, whatever the bound on the spins.
TEST(DrawScanTest, KernelsAgreeOnEveryBound) {
  std::vector<DrawScan> kernels = {scanDrawsPortable};
#if DRAVO_X86_KERNELS
  if (spinEngineSupported(SpinEngine::Avx2)) kernels.push_back(scanDrawsAvx2);
  if (spinEngineSupported(SpinEngine::Avx512)) kernels.push_back(scanDrawsAvx512);
#endif
  uint32_t seedState = 12345;
  for (int d : {4, 391, 999}) {
    for (int t : {0, 1, 7}) {
      DrawOdds odds = makeDrawOdds(drawLimitOf(static_cast<int16_t>(d)), d, t);
      for (uint64_t maxSpins : {1, 2, 63, 64, 65, 127, 128, 129, 1000, 100000}) {
        for (int trial = 0; trial < 20; ++trial) {
          seedState = seedState * 1103515245u + 12345u;
          uint32_t expectedState = seedState;
          ScanResult expected = scanDrawsPortable(odds, expectedState, maxSpins);
          for (DrawScan kernel : kernels) {
            uint32_t s = seedState;
            ScanResult got = kernel(odds, s, maxSpins);
            ASSERT_EQ(got.spins, expected.spins) << "1/" << d << " t" << t << " max " << maxSpins;
            ASSERT_EQ(got.won, expected.won);
            ASSERT_EQ(s, expectedState);
          }
        }
      }
    }
  }
}

// Denominators across the range and its edges, each with the usual factor, factors at and above
// the denominator, factors that can never win, and both kinds of limit.
TEST(FastEngineTest, MatchesTheReferenceLoopAcrossSettings) {
  uint32_t seed = 1;
  for (int16_t d : {4, 5, 7, 8, 13, 64, 97, 100, 255, 256, 352, 371, 391, 500, 512, 777, 997, 998, 999}) {
    for (int16_t m : {int16_t{7}, int16_t{0}, int16_t{-3}, int16_t{1}, int16_t{2}, static_cast<int16_t>(d - 1), d,
                      static_cast<int16_t>(d + 4), int16_t{32767}, int16_t{-32768}}) {
      seed = seed * 69069u + 1u;
      expectSameAsReference(settingsFor(d, m, 150000, -1), seed & 0xffffu);
      expectSameAsReference(settingsFor(d, m, 400000, 700), (seed >> 16) & 0xffffu);
    }
  }
}

// Spin and jackpot limits met anywhere inside a block, from the run's start and after a jackpot.
TEST(FastEngineTest, StopsWhereTheReferenceLoopStops) {
  for (uint32_t seed : {1u, 2u, 77u}) {
    for (int32_t limit = 1; limit <= 200; ++limit) expectSameAsReference(settingsFor(391, 7, limit, -1), seed);
    for (int32_t limit = 440; limit <= 520; ++limit) expectSameAsReference(settingsFor(391, 7, limit, -1), seed);
    for (int32_t limit = 0; limit <= 12; ++limit) expectSameAsReference(settingsFor(391, 7, -1, limit), seed);
    for (int32_t limit = 0; limit <= 40; ++limit) expectSameAsReference(settingsFor(4, 7, 1000, limit), seed);
  }
  // -w0: the first spin loses and ends the run, or wins and the run goes on to the spin limit.
  for (uint32_t seed = 0; seed < 300; ++seed) expectSameAsReference(settingsFor(4, 7, 5000, 0), seed);
  // Both limits the same spin.
  expectSameAsReference(settingsFor(391, 7, 3798, 10), 1);
}

// A report that fails stops both at the same jackpot, with the same counters.
TEST(FastEngineTest, StopsAtTheFailedReport) {
  for (int64_t failAfter : {1, 2, 9, 500})
    for (int16_t d : {4, 391}) expectSameAsReference(settingsFor(d, 7, 10000000, -1), 3, {.failAfter = failAfter});
}

// Counters near the top of their range wrap as the reference loop wraps them, and a spin limit is met
// after the spin counter has wrapped.
TEST(FastEngineTest, WrapsCountersAsTheReferenceLoop) {
  RunCounters start;
  start.spinCount = INT32_MAX - 30000;
  start.jackpotCount = INT32_MAX - 40;
  start.dryCount = INT32_MAX - 100;
  start.variationCount = INT32_MAX - 5;
  start.seriesCount = INT32_MAX - 2;
  start.chainTotal = INT32_MAX - 10;
  start.chainLength = 32760;
  start.maxChain = 32767;
  start.raisedLeft = 2;
  start.threshold = 7;
  for (int16_t d : {4, 97, 391}) {
    expectSameAsReference(settingsFor(d, 7, INT32_MIN + 60000, -1), 5, {.start = &start});
    expectSameAsReference(settingsFor(d, 7, -1, INT32_MIN + 100), 6, {.start = &start});
    expectSameAsReference(settingsFor(d, d, INT32_MIN + 60000, -1), 5, {.start = &start});
  }
  RunCounters nearZero;
  nearZero.spinCount = -200000;
  expectSameAsReference(settingsFor(391, 7, 0, -1), 8, {.start = &nearZero});  // a spin limit of 0 is met on the wrap
}

// Prepared states that no run reaches from its start (a threshold that does not go with
// raisedLeft, or raisedLeft outside 0 to 2) are played as the reference loop plays them, at odds
// where jackpots are frequent and where they are rare, with every report and only the thousands.
TEST(FastEngineTest, PlaysPreparedStatesAsTheReferenceLoop) {
  struct Prepared {
    int16_t raisedLeft, threshold;
  };
  for (Prepared p : {Prepared{0, 7}, Prepared{2, 1}, Prepared{1, 1}, Prepared{5, 7}, Prepared{-1, 7}}) {
    RunCounters start;
    start.raisedLeft = p.raisedLeft;
    start.threshold = p.threshold;
    start.chainLength = 3;
    for (int16_t d : {4, 391})
      for (bool onlyThousands : {false, true})
        expectSameAsReference(settingsFor(d, 7, 300000, -1), 4, {.start = &start, .thousands = onlyThousands});
  }
}

// A report that only wants the thousands (the brief layout) gets every one of them, also where
// the jackpot count wraps past INT32_MAX, and a failure there still stops the run.
TEST(FastEngineTest, ReportsEveryThousandWhenOnlyThousandsAreWanted) {
  RunCounters nearWrap;
  nearWrap.jackpotCount = INT32_MAX - 2600;
  for (int16_t d : {4, 391}) {
    expectSameAsReference(settingsFor(d, 7, -1, INT32_MIN + 3000), 9, {.start = &nearWrap, .thousands = true});
    expectSameAsReference(settingsFor(d, 7, 3000000, -1), 10, {.failAfter = 2, .thousands = true});
  }
  // Long odds, where the jackpots between the thousands are scored inside the scan: factors that
  // always win, never win or equal the base, both limits met anywhere, and a prepared threshold
  // that is neither mode's.
  RunCounters odd;
  odd.threshold = 5;
  odd.raisedLeft = 1;
  odd.chainLength = 2;
  for (uint32_t seed : {1u, 2u, 3u}) {
    for (int16_t m : {int16_t{7}, int16_t{391}, int16_t{0}, int16_t{1}, int16_t{-2}}) {
      expectSameAsReference(settingsFor(391, m, 2500000, -1), seed, {.thousands = true});
      expectSameAsReference(settingsFor(999, m, 3000000, 2345), seed, {.thousands = true});
    }
    // Odd and even denominators, whose losing blocks are passed in different ways.
    for (int16_t d : {int16_t{129}, int16_t{255}, int16_t{512}, int16_t{998}})
      expectSameAsReference(settingsFor(d, 7, 1500000, -1), seed, {.thousands = true});
    for (int32_t limit : {1, 63, 64, 65, 1000, 1001, 12345})
      expectSameAsReference(settingsFor(391, 7, -1, limit), seed, {.thousands = true});
    for (int32_t limit : {64, 127, 128, 130000, 1234567})
      expectSameAsReference(settingsFor(371, 7, limit, -1), seed, {.thousands = true});
    expectSameAsReference(settingsFor(391, 7, 500000, -1), seed, {.start = &odd, .thousands = true});
  }
}

}  // namespace

// A report that takes its jackpots in batches gets the entries that one call each gives, from
// every engine, however small the batch and wherever a limit falls; one whose batch fails stops
// every engine after the same jackpot.
TEST(FastEngineTest, BatchesTheJackpotsOfOneCallEach) {
  uint32_t seed = 11;
  for (int16_t d : {4, 13, 97, 391, 998, 999}) {
    for (int16_t m : {int16_t{7}, int16_t{0}, int16_t{1}, d}) {
      for (RunSettings settings :
           {settingsFor(d, m, 200000, -1), settingsFor(d, m, 400000, 900), settingsFor(d, m, 777, -1)}) {
        seed = seed * 69069u + 1u;
        std::vector<JackpotEntry> each = referenceEntries(settings, seed & 0xffffu, {});
        for (uint32_t batch : {1u, 3u, 256u}) {
          std::vector<JackpotEntry> batched = referenceEntries(settings, seed & 0xffffu, {.batch = batch});
          ASSERT_EQ(batched.size(), each.size());
          for (size_t i = 0; i < each.size(); ++i) ASSERT_TRUE(sameEntry(batched[i], each[i])) << "jackpot " << i;
          expectSameAsReference(settings, seed & 0xffffu, {.batch = batch});
        }
      }
    }
  }
  for (int64_t failAfter : {1, 2, 40})
    for (int16_t d : {4, 391})
      expectSameAsReference(settingsFor(d, 7, 10000000, -1), 3, {.failAfter = failAfter, .batch = 5});
}

// A play that reads the base mode's blocks from their cells plays the same spins: odd and even
// denominators, raised modes frequent or not, batches that fill anywhere, limits, a failed
// batch, and a start near the end of the cycle, where the cells wrap to its first block.
TEST(FastEngineTest, PlaysTheSameWithTheBaseModesBlocksMadeBeforehand) {
  if (!BaseBlocks::usedBy(bestSpinEngine())) GTEST_SKIP() << "no engine here reads the blocks";
  const uint32_t nearTheEnd = jumpBy((uint64_t{1} << 31) - 40000).increment;  // 40000 draws before position 0
  for (int16_t d : {int16_t{391}, int16_t{512}, int16_t{999}}) {
    BaseBlocks blocks(d);
    for (uint32_t part = 0; part < BaseBlocks::kParts; ++part) blocks.fill(bestSpinEngine(), part);
    for (int16_t m : {int16_t{7}, int16_t{1}, int16_t{40}})
      for (uint32_t state : {5u, 77777u, nearTheEnd})
        for (uint32_t batch : {3u, 256u}) {
          expectSameAsReference(settingsFor(d, m, 3000000, -1), state, {.batch = batch, .blocks = &blocks});
          expectSameAsReference(settingsFor(d, m, 2000000, 1234), state, {.batch = batch, .blocks = &blocks});
        }
    expectSameAsReference(settingsFor(d, 7, 3000000, -1), 9, {.failAfter = 30, .batch = 7, .blocks = &blocks});
  }
}
