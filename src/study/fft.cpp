/*
 * Puts the values in bit-reversed order, then merges transforms of length 2, 4 and so on up to n
 * in place, with factors from one table of n / 2 roots of unity.
 */
#include "study/fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace study {

void fourierTransform(std::vector<std::complex<double>>& x, bool inverse) {
  const size_t n = x.size();
  for (size_t i = 1, j = 0; i < n; ++i) {  // bit-reversed order
    // Adds one to j with the carry running down from the top bit: for n = 8, j goes 4, 2, 6, 1.
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  const double sign = inverse ? 1.0 : -1.0;
  std::vector<std::complex<double>> twiddle(n / 2);
  for (size_t k = 0; k < n / 2; ++k)
    twiddle[k] = std::polar(1.0, sign * 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
  for (size_t length = 2; length <= n; length <<= 1) {
    // For n = 8 and length 4 the stride is 2, so k = 1 takes twiddle[2].
    const size_t half = length / 2, stride = n / length;
    for (size_t start = 0; start < n; start += length)
      for (size_t k = 0; k < half; ++k) {
        std::complex<double> odd = x[start + k + half] * twiddle[k * stride];
        x[start + k + half] = x[start + k] - odd;
        x[start + k] += odd;
      }
  }
  if (inverse)
    for (std::complex<double>& v : x) v /= static_cast<double>(n);
}

}  // namespace study
