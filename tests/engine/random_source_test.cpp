// The seeded generator: its first values, the 16-bit seed and the bounded draw.
#include <gtest/gtest.h>

#include <vector>

#include "engine/random_source.h"
#include "test_support.h"

namespace {

TEST(RandomSourceTest, FirstValuesAfterSeeding) {
  struct Case {
    uint16_t seed;
    std::vector<uint16_t> values;
  } cases[] = {
      {1, {41, 18467, 6334, 26500, 19169}},
      {0, {38, 7719, 21238, 2437, 8855}},
  };
  for (const Case& c : cases) {
    RandomSource random;
    random.state = 0xDEADBEEF;  // seeding replaces the whole state, upper half included
    random.seed(c.seed);
    std::vector<uint16_t> values;
    for (size_t i = 0; i < c.values.size(); ++i) values.push_back(random.next());
    EXPECT_EQ(values, c.values) << "seed " << c.seed;
  }
}

TEST(RandomSourceTest, ValuesStayBelow32768WhateverTheState) {
  RandomSource random;
  random.state = 0xFFFFFFFF;
  for (int i = 0; i < 1000; ++i) EXPECT_LT(random.next(), 32768);
}

TEST(RandomSourceTest, DrawBelowSkipsAndConsumesValuesAtOrAboveTheBound) {
  // After seed 1 the twenty-first value is 32391, the only one of the first forty at or above
  // 30000.
  RandomSource reference;
  reference.seed(1);
  std::vector<uint16_t> values;
  for (int i = 0; i < 40; ++i) values.push_back(reference.next());
  ASSERT_EQ(values[20], 32391);

  RandomSource random;
  random.seed(1);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(random.drawBelow(30000), values[i]);
  EXPECT_EQ(random.drawBelow(30000), values[21]);
  EXPECT_EQ(random.drawBelow(30000), values[22]);
  EXPECT_EQ(random.drawBelow(30000), values[23]);

  // A bound of 1 waits for a zero, however long that takes, and returns nothing else.
  random.seed(1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(random.drawBelow(1), 0);
}

TEST(RandomSourceTest, OnlyTheLow16BitsOfTheSeedCount) {
  TempDir dir;
  ProgramResult reference = runDravo({"-p", "-s1", "-m", "-i", "-n20000", "-t"}, dir.path());
  ASSERT_EQ(reference.status, 0);
  for (const char* seed : {"-s65537", "-s-65535", "-s4294901761"}) {
    ProgramResult result = runDravo({"-p", seed, "-m", "-i", "-n20000", "-t"}, dir.path());
    EXPECT_EQ(result.status, 0) << seed;
    EXPECT_EQ(result.out, reference.out) << seed;
    EXPECT_EQ(result.err, reference.err) << seed;
  }
  ProgramResult other = runDravo({"-p", "-s2", "-m", "-i", "-n20000", "-t"}, dir.path());
  EXPECT_NE(other.out, reference.out);
}

}  // namespace

namespace {

// Jumps of any length and the steps between two states, against stepping one at a time; the
// cycle is 2^32 steps long.
TEST(RandomSourceTest, JumpsAndStepsBetweenStatesAgreeWithStepping) {
  for (uint32_t start : {0u, 1u, 0x9E3779B9u}) {
    RandomSource random{start};
    for (uint32_t steps = 0; steps < 5000; ++steps) {
      EXPECT_EQ(jumped(start, jumpBy(steps)), random.state) << steps;
      EXPECT_EQ(stepsBetween(start, random.state), steps);
      random.next();
    }
    EXPECT_EQ(jumped(start, jumpBy(uint64_t{1} << 32)), start);
    for (uint64_t steps : {uint64_t{123456789}, uint64_t{0xFFFFFFFF}, (uint64_t{1} << 32) + 7})
      EXPECT_EQ(stepsBetween(start, jumped(start, jumpBy(steps))), static_cast<uint32_t>(steps));
  }
}

}  // namespace
