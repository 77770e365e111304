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

// a b, and the first row of m^steps (the run's generating function by mode at its end).
StepMatrix times(const StepMatrix& a, const StepMatrix& b);
std::array<Complex, 6> firstRowOfPower(StepMatrix m, uint64_t steps);
// firstRowOfPower of each of `count` matrices into rows, several at a time: the same bits.
void firstRowsOfPowers(const StepMatrix* m, size_t count, uint64_t steps, std::array<Complex, 6>* rows);

// The product of two complex numbers as std::complex computes it when nothing is infinite or
// NaN, without its check for those.
inline Complex product(const Complex& a, const Complex& b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

}  // namespace study
