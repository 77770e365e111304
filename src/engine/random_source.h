// The seeded 32-bit linear congruential generator behind every random decision of a run, and its
// jumps: k steps at once are one multiply and one add.
#pragma once

#include <cstdint>

#include "engine/draw_rules.h"

// A seed is 16 bits: the machine has this many runs, one from each.
inline constexpr int kSeedCount = 1 << 16;

struct RandomSource {
  uint32_t state = 0;

  // The upper 16 bits of the state start at zero.
  void seed(uint16_t value) { state = value; }

  // A value from 0 to 32767: bits 16 to 30 of the next state.
  uint16_t next() {
    state = state * kStepFactor + kStepIncrement;
    return static_cast<uint16_t>(drawOf(state));
  }

  // The first value of next() below bound; the values skipped are consumed. bound is at least 1.
  uint16_t drawBelow(int bound) {
    uint16_t value;
    do value = next();
    while (value >= bound);
    return value;
  }
};

// k steps at once: state * factor + increment.
struct Jump {
  uint32_t factor = 1;
  uint32_t increment = 0;
};
constexpr uint32_t jumped(uint32_t state, const Jump& jump) { return state * jump.factor + jump.increment; }
// The jump made twice: state * m^2 + (m + 1) * increment.
constexpr Jump twice(const Jump& jump) {
  return {jump.factor * jump.factor, jump.increment * (jump.factor + 1u)};
}

// Any number of steps at once, the cycle being 2^32 long: the jumps of 1, 2, 4, ... steps composed.
constexpr Jump jumpBy(uint64_t steps) {
  Jump jump, power{kStepFactor, kStepIncrement};
  for (steps &= 0xFFFFFFFFu; steps != 0; steps >>= 1, power = twice(power))
    if ((steps & 1u) != 0) jump = {jump.factor * power.factor, jumped(jump.increment, power)};
  return jump;
}

// How many steps lead from `from` to `to`, modulo 2^32: bit by bit from the lowest, since the
// jump of 2^i steps leaves the lowest i bits of a state as they are and flips bit i.
constexpr uint32_t stepsBetween(uint32_t from, uint32_t to) {
  uint32_t steps = 0;
  Jump power{kStepFactor, kStepIncrement};
  for (uint32_t bit = 1; bit != 0 && from != to; bit <<= 1, power = twice(power)) {
    if (((from ^ to) & bit) != 0) {
      from = jumped(from, power);
      steps |= bit;
    }
  }
  return steps;
}

// The jumps of 0 to 128 steps, the reach of two blocks of 64 draws; aligned so that vector lanes
// load them straight: from the state after a block's draw 0, lane i of the block is
// factor[i] and increment[i] on.
struct JumpTable {
  static constexpr uint32_t kMaxSteps = 128;
  alignas(64) uint32_t factor[kMaxSteps + 16];
  alignas(64) uint32_t increment[kMaxSteps + 16];
};
constexpr JumpTable makeJumpTable() {
  JumpTable table{};
  for (uint32_t k = 0; k <= JumpTable::kMaxSteps; ++k) {
    Jump jump = jumpBy(k);
    table.factor[k] = jump.factor;
    table.increment[k] = jump.increment;
  }
  return table;
}
inline constexpr JumpTable kJumps = makeJumpTable();
