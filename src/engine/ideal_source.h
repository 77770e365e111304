// A source of draws that is not the machine's generator: the same draws, values from 0 to 32767
// each equally likely, from a well-studied generator of the standard library, so that the
// machine's rules can be played on draws that are as good as draws can be and set beside the
// machine's own. Only the reference loop plays it (engine.h).
//
// std::mt19937_64: the standard fixes its every output for a given seed, so a stream is the same
// on every library and platform; it is equidistributed in 311 dimensions at 64 bits with a period
// of 2^19937 - 1, far beyond any run's draws; it passes the usual batteries of tests but those of
// linear complexity and binary rank over long stretches of bits, which no law of this machine
// looks at; and its seeding carries a seed through the whole state by a multiplicative
// recurrence, so that neighbouring seeds give unrelated streams. A draw is 15 bits of an output,
// four draws to an output, which the equidistribution leaves independent.
#pragma once

#include <cstdint>
#include <random>

class IdealSource {
 public:
  // The stream of `seed`: std::mt19937_64 seeded with it.
  explicit IdealSource(uint64_t seed) : generator_(seed) {}

  // A value from 0 to 32767.
  uint16_t next() {
    if (left_ == 0) {
      word_ = generator_();
      left_ = 4;
    }
    uint16_t value = static_cast<uint16_t>(word_ & 32767u);
    word_ >>= 15;
    --left_;
    ++draws_;
    return value;
  }

  // The first value of next() below bound, as RandomSource's; bound is at least 1.
  uint16_t drawBelow(int bound) {
    uint16_t value;
    do value = next();
    while (value >= bound);
    return value;
  }

  // The draws made so far, redraws and lotteries included.
  uint64_t draws() const { return draws_; }

  // The reference loop starts no spin once `draws` draws have been made: it plays the spins that
  // start within them (the last may take a draw or more past them). No bound at first.
  void limitDraws(uint64_t draws) { limit_ = draws; }
  bool spent() const { return draws_ >= limit_; }

 private:
  std::mt19937_64 generator_;
  uint64_t word_ = 0;
  unsigned left_ = 0;  // draws left in word_
  uint64_t draws_ = 0;
  uint64_t limit_ = ~uint64_t{0};
};
