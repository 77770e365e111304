// The cycle map against the generator stepped draw by draw: where one seed's run meets another's
// start, and the draws of value 0 on the way, which come only right before a seed's state.
#include "study/play/cycle_map.h"

#include <gtest/gtest.h>

#include "engine/draw_count.h"
#include "engine/random_source.h"

namespace {

using study::CycleMap;

TEST(CycleMap, ARunMeetsTheNextStartWhereTheGeneratorSays) {
  const CycleMap map;
  // The first seed's state that the run from seed 7 comes to, and the draw before it, which is 0.
  RandomSource random;
  random.seed(7);
  uint64_t steps = 0;
  uint16_t last = 1;
  do {
    last = random.next();
    ++steps;
  } while ((random.state & 0x7FFFFFFFu) >= 65536);
  int next = static_cast<int>(random.state & 0xFFFFu);
  EXPECT_EQ(last, 0);
  EXPECT_EQ(map.countedDraws({7, next})[0], steps - 3);
  EXPECT_EQ(map.zeroDraws(7, steps), 1u);
  EXPECT_EQ(map.zeroDraws(7, steps - 1), 0u);
  // The run from 50160 is the run from 4851 one draw later, as 20057's is 22456's: nothing of
  // either first run is counted beside the other.
  EXPECT_EQ(map.countedDraws({50160, 4851})[0], 0u);
  EXPECT_EQ(map.countedDraws({22456, 20057})[1], 0u);
}

TEST(CycleMap, ZerosAlongAStretchAndAroundTheWholeCycle) {
  const CycleMap map;
  RandomSource random;
  random.seed(7);
  uint64_t zeros = 0;
  for (uint64_t draw = 1; draw <= 3000000; ++draw) {
    if (random.next() == 0) ++zeros;
    if (draw % 1000000 == 0) {
      EXPECT_EQ(map.zeroDraws(7, draw), zeros) << draw;
    }
  }
  // Every 15-bit value comes 2^16 times in the period; a lap and a half holds 1.5 times that.
  EXPECT_EQ(map.zeroDraws(7, uint64_t{1} << 31), 65536u);
  EXPECT_EQ(map.zeroDraws(7, (uint64_t{1} << 31) + (uint64_t{1} << 30)), 65536u + map.zeroDraws(7, uint64_t{1} << 30));
  EXPECT_EQ(map.countedDraws({7}), std::vector<uint64_t>{(uint64_t{1} << 31) - 3});
}

TEST(CycleMap, EverySeedsPlaceFoundAtOnceIsItsCyclePosition) {
  const std::vector<uint32_t> places = study::seedPlaces();
  ASSERT_EQ(places.size(), 65536u);
  for (uint32_t seed = 0; seed < 65536; ++seed) ASSERT_EQ(places[seed], cyclePosition(seed)) << seed;
  EXPECT_EQ(&CycleMap::shared(), &CycleMap::shared());
}

}  // namespace
