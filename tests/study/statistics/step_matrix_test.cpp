// The powers in vector lanes against the full 6x6 complex ones they stand for, bit for bit.
#include "study/statistics/step_matrix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace study {
namespace {

using Full = std::array<Complex, 36>;

Full fullOf(const StepMatrix& m) {
  Full full{};
  for (size_t from = 0; from < 3; ++from)
    for (size_t to = 0; to < 3; ++to) {
      const StepBlock& b = m[from * 3 + to];
      full[(2 * from) * 6 + 2 * to] = b.x;
      full[(2 * from) * 6 + 2 * to + 1] = b.y;
      full[(2 * from + 1) * 6 + 2 * to + 1] = b.z;
    }
  return full;
}

// The plain product, every term std::complex's, skipping the left factor's zeros.
Full timesFull(const Full& a, const Full& b) {
  Full out{};
  for (size_t i = 0; i < 6; ++i)
    for (size_t k = 0; k < 6; ++k) {
      if (a[i * 6 + k] == Complex{}) continue;
      for (size_t j = 0; j < 6; ++j) out[i * 6 + j] += a[i * 6 + k] * b[k * 6 + j];
    }
  return out;
}

std::array<Complex, 6> firstRowFull(Full power, uint64_t steps) {
  std::array<Complex, 6> row{1.0, 0, 0, 0, 0, 0};
  for (; steps > 0; steps >>= 1) {
    if (steps & 1) {
      std::array<Complex, 6> next{};
      for (size_t k = 0; k < 6; ++k)
        for (size_t j = 0; j < 6; ++j) next[j] += row[k] * power[k * 6 + j];
      row = next;
    }
    if (steps > 1) power = timesFull(power, power);
  }
  return row;
}

bool sameBits(const Complex& a, const Complex& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Entries of a step's size, some of them zero as a mode's links can be.
StepMatrix randomMatrix(std::mt19937_64& random) {
  std::uniform_real_distribution<double> part(-0.3, 0.3);  // powers that stay finite
  std::uniform_int_distribution<int> zero(0, 5);
  StepMatrix m{};
  for (StepBlock& b : m)
    for (Complex* c : {&b.x, &b.y, &b.z})
      if (zero(random) != 0) *c = {part(random), part(random)};
  return m;
}

TEST(StepMatrix, PowersInLanesAreTheFullOnesBitForBit) {
  std::mt19937_64 random(11);
  // Counts that fill the lanes, and leave some spare.
  for (size_t count : {1u, 4u, 7u, 8u, 13u}) {
    for (uint64_t steps : {1u, 2u, 5u, 37u, 1000000u}) {
      std::vector<StepMatrix> m;
      for (size_t i = 0; i < count; ++i) m.push_back(randomMatrix(random));
      std::vector<std::array<Complex, 6>> rows(count);
      firstRowsOfPowers(m.data(), count, steps, rows.data());
      for (size_t i = 0; i < count; ++i) {
        const std::array<Complex, 6> full = firstRowFull(fullOf(m[i]), steps);
        for (size_t j = 0; j < 6; ++j)
          ASSERT_TRUE(sameBits(full[j], rows[i][j])) << steps << " steps, matrix " << i << " of " << count << ", entry " << j;
      }
    }
  }
}

}  // namespace
}  // namespace study
