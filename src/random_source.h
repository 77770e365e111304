// The seeded 32-bit linear congruential generator behind every random decision of a run.
#pragma once

#include <cstdint>

struct RandomSource {
  uint32_t state = 0;

  // The upper 16 bits of the state start at zero.
  void seed(uint16_t value) { state = value; }

  // A value from 0 to 32767: bits 16 to 30 of the next state.
  uint16_t next() {
    state = state * 214013u + 2531011u;
    return static_cast<uint16_t>((state >> 16) & 32767u);
  }

  // The first value of next() below bound; the values skipped are consumed. bound is at least 1.
  uint16_t drawBelow(int bound) {
    uint16_t value;
    do value = next();
    while (value >= bound);
    return value;
  }
};
