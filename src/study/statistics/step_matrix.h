// The generating function of one step of a run (a spin, or a dry spell and its jackpot) at a
// point z, as a 6x6 matrix on (chance, E[C 1]) by mode (piece_law.cpp), and its powers. The mean
// of the open chain C never feeds the chance, so every 2x2 block of one mode to another is upper
// triangular, and products keep that form: they are taken on the blocks' three entries alone,
// and each entry is added up in the order a full product adds its nonzero terms, for the same
// bits (the terms left out are exact zeros).
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>

namespace study {

using Complex = std::complex<double>;

// [[x, y], [0, z]]: x the chance's part, y C's mean from the chance, z C's mean from C's.
struct StepBlock {
  Complex x, y, z;
};

// Blocks by (from mode, to mode), row by row; entry (2 from + a, 2 to + b) of the full matrix.
using StepMatrix = std::array<StepBlock, 9>;

// The first row of m^steps (the run's generating function by mode at its end) for each of
// `count` matrices, into rows: several matrices at a time, in vector lanes, lane by lane the
// arithmetic of the full 6x6 product.
void firstRowsOfPowers(const StepMatrix* m, size_t count, uint64_t steps, std::array<Complex, 6>* rows);

}  // namespace study
