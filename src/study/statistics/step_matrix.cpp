#include "study/statistics/step_matrix.h"

namespace study {

namespace {

// The powers of several matrices at once, each entry's real and imaginary parts a vector of one
// lane a matrix: every operation is the scalar one on each lane, for the same bits.
template <size_t kLanes>
struct Lanes {
  typedef double Lane __attribute__((vector_size(kLanes * sizeof(double))));
  Lane re, im;
};
template <size_t kLanes>
struct BlockLanes {
  Lanes<kLanes> x, y, z;
};
template <size_t kLanes>
using MatrixLanes = std::array<BlockLanes<kLanes>, 9>;
template <size_t kLanes>
using RowLanes = std::array<Lanes<kLanes>, 6>;

#define DRAVO_INLINE inline __attribute__((always_inline))

// sum += a b, the product as std::complex computes it when nothing is infinite or NaN (without its
// check for those).
template <size_t kLanes>
DRAVO_INLINE void addProduct(Lanes<kLanes>& sum, const Lanes<kLanes>& a, const Lanes<kLanes>& b) {
  const auto re = a.re * b.re - a.im * b.im, im = a.re * b.im + a.im * b.re;
  sum.re += re, sum.im += im;
}

// a b, lane by lane, into `out`: each block's entries from the three blocks of a's row and b's
// column, in the order the full product adds its nonzero terms (full row 2i + 1 meets only odd
// rows of b; column 2j + 1 takes x y and y z of each mode).
template <size_t kLanes>
DRAVO_INLINE void times(const MatrixLanes<kLanes>& a, const MatrixLanes<kLanes>& b, MatrixLanes<kLanes>& out) {
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) {
      BlockLanes<kLanes>& o = out[i * 3 + j];
      o = BlockLanes<kLanes>{};
      for (size_t k = 0; k < 3; ++k) {
        const BlockLanes<kLanes> &l = a[i * 3 + k], &r = b[k * 3 + j];
        addProduct(o.x, l.x, r.x);
        addProduct(o.y, l.x, r.y);
        addProduct(o.y, l.y, r.z);
        addProduct(o.z, l.z, r.z);
      }
    }
}

// row m, lane by lane, into `next`.
template <size_t kLanes>
DRAVO_INLINE void rowTimes(const RowLanes<kLanes>& row, const MatrixLanes<kLanes>& m, RowLanes<kLanes>& next) {
  next = RowLanes<kLanes>{};
  for (size_t k = 0; k < 3; ++k)
    for (size_t j = 0; j < 3; ++j) {
      const BlockLanes<kLanes>& b = m[k * 3 + j];
      addProduct(next[2 * j], row[2 * k], b.x);
      addProduct(next[2 * j + 1], row[2 * k], b.y);
      addProduct(next[2 * j + 1], row[2 * k + 1], b.z);
    }
}

// The first rows of the powers of `count` matrices, at most kLanes, lane by lane; each buffer
// pair is swapped rather than copied.
template <size_t kLanes>
DRAVO_INLINE void powersOfLanes(const StepMatrix* m, size_t count, uint64_t steps, std::array<Complex, 6>* rows) {
  MatrixLanes<kLanes> power[2];
  RowLanes<kLanes> row[2] = {};
  for (size_t l = 0; l < kLanes; ++l) {
    const StepMatrix& one = m[l < count ? l : 0];  // spare lanes repeat the first
    for (size_t b = 0; b < 9; ++b) {
      BlockLanes<kLanes>& to = power[0][b];
      to.x.re[l] = one[b].x.real(), to.x.im[l] = one[b].x.imag();
      to.y.re[l] = one[b].y.real(), to.y.im[l] = one[b].y.imag();
      to.z.re[l] = one[b].z.real(), to.z.im[l] = one[b].z.imag();
    }
    row[0][0].re[l] = 1.0;
  }
  size_t p = 0, r = 0;
  for (; steps > 0; steps >>= 1) {
    if (steps & 1) rowTimes(row[r], power[p], row[r ^ 1]), r ^= 1;
    if (steps > 1) times(power[p], power[p], power[p ^ 1]), p ^= 1;
  }
  for (size_t l = 0; l < count; ++l)
    for (size_t i = 0; i < 6; ++i) rows[l][i] = {row[r][i].re[l], row[r][i].im[l]};
}

// The matrices a few at a time, as many as the vectors of the processor hold.
template <size_t kLanes>
DRAVO_INLINE void powersInGroups(const StepMatrix* m, size_t count, uint64_t steps, std::array<Complex, 6>* rows) {
  for (size_t first = 0; first < count; first += kLanes)
    powersOfLanes<kLanes>(m + first, count - first < kLanes ? count - first : kLanes, steps, rows + first);
}

void powersPortable(const StepMatrix* m, size_t count, uint64_t steps, std::array<Complex, 6>* rows) {
  powersInGroups<4>(m, count, steps, rows);
}

#if defined(__x86_64__)
// The same with the vectors whole in AVX2's or AVX-512's registers. AVX-512 brings fused
// multiply-adds, which would round once where the scalar product rounds twice: this file is built
// with -ffp-contract=off (CMakeLists.txt), so every lane takes the scalar steps.
__attribute__((target("avx2"))) void powersAvx2(const StepMatrix* m, size_t count, uint64_t steps,
                                                std::array<Complex, 6>* rows) {
  powersInGroups<4>(m, count, steps, rows);
}
__attribute__((target("avx512f"))) void powersAvx512(const StepMatrix* m, size_t count, uint64_t steps,
                                                     std::array<Complex, 6>* rows) {
  powersInGroups<8>(m, count, steps, rows);
}
#endif

}  // namespace

void firstRowsOfPowers(const StepMatrix* m, size_t count, uint64_t steps, std::array<Complex, 6>* rows) {
#if defined(__x86_64__)
  static const auto powers = __builtin_cpu_supports("avx512f") ? powersAvx512
                             : __builtin_cpu_supports("avx2")  ? powersAvx2
                                                               : powersPortable;
#else
  static const auto powers = powersPortable;
#endif
  powers(m, count, steps, rows);
}

}  // namespace study
