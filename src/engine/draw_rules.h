// The rules of a draw, written once for every file of the engine, the instruction sets' kernels
// among them: the generator's step, what a draw is, the variation lottery's bound and what makes
// a variation jackpot. Only constants, and functions with internal linkage: the kernel files are
// compiled with their own instruction set flags, and an inline function shared with them could
// be merged into code that runs on a machine without those instructions.
#pragma once

#include <cstdint>

// The generator's step: state = state * kStepFactor + kStepIncrement, modulo 2^32.
inline constexpr uint32_t kStepFactor = 214013u;
inline constexpr uint32_t kStepIncrement = 2531011u;

// The variation lottery draws below this bound, a multiple of 3: a variation jackpot when the
// draw mod 3 is 0.
inline constexpr int kLotteryBound = 30000;

// A lottery draw v (below kLotteryBound) is a variation jackpot when v mod 3 is 0: v * (2^33 + 1)
// / 3 taken mod 2^32 is at most (2^32 - 1) / 3 exactly then.
inline constexpr uint32_t kThirdFactor = 0xAAAAAAABu;
inline constexpr uint32_t kThirdBound = 0x55555556u;  // below it: a multiple of 3
// The same in 16 bits, for the vector kernels' 16-bit lanes: 3 * 0xaaab is 1 mod 2^16, and a
// multiple of 3 times it is at most 0xffff / 3.
inline constexpr uint32_t kThirdFactor16 = 0xAAABu;
inline constexpr uint32_t kThirdBound16 = 0xFFFFu / 3;  // at or below it: a multiple of 3

namespace {

// The draw of the state after a step: its bits 16 to 30, a value from 0 to 32767.
constexpr uint32_t drawOf(uint32_t state) { return (state >> 16) & 32767u; }

// Whether a lottery draw makes a variation jackpot.
constexpr bool isVariation(uint32_t lotteryDraw) { return lotteryDraw * kThirdFactor < kThirdBound; }

// The inverse of an odd number modulo 2^32, by Newton's iteration: right in the low 3 bits at
// the start, each round doubles the right bits.
constexpr uint32_t inverseOf(uint32_t odd) {
  uint32_t inverse = odd;
  for (int i = 0; i < 5; ++i) inverse *= 2u - odd * inverse;
  return inverse;
}

// The state that steps to `after`: the step undone.
constexpr uint32_t stateBefore(uint32_t after) { return (after - kStepIncrement) * inverseOf(kStepFactor); }

static_assert(inverseOf(kStepFactor) * kStepFactor == 1u);
static_assert((3 * kThirdFactor16 & 0xFFFFu) == 1u);
static_assert(isVariation(0) && !isVariation(1) && !isVariation(29998) && isVariation(29997));

}  // namespace
