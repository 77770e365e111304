#include "study/numerics/fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace study {

namespace {

// a b as std::complex computes it when nothing is infinite or NaN, without its check for those,
// which keeps the butterflies' loop free of calls.
std::complex<double> product(const std::complex<double>& a, const std::complex<double>& b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

}  // namespace

void fourierTransform(std::vector<std::complex<double>>& x, bool inverse) {
  const size_t n = x.size();
  for (size_t i = 1, j = 0; i < n; ++i) {  // bit-reversed order
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  // The forward twiddles of the last length asked for, kept: a study asks for one length many times.
  thread_local std::vector<std::complex<double>> twiddle;
  if (twiddle.size() != n / 2) {
    twiddle.resize(n / 2);
    for (size_t k = 0; k < n / 2; ++k)
      twiddle[k] = std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
  }
  for (size_t length = 2; length <= n; length <<= 1) {
    const size_t half = length / 2, stride = n / length;
    for (size_t start = 0; start < n; start += length)
      for (size_t k = 0; k < half; ++k) {
        const std::complex<double> w = inverse ? std::conj(twiddle[k * stride]) : twiddle[k * stride];
        const std::complex<double> odd = product(x[start + k + half], w);
        x[start + k + half] = x[start + k] - odd;
        x[start + k] += odd;
      }
  }
  if (inverse)
    for (std::complex<double>& v : x) v /= static_cast<double>(n);
}

void fourierTransformPair(const std::vector<double>& a, const std::vector<double>& b,
                          std::vector<std::complex<double>>& aOut, std::vector<std::complex<double>>& bOut) {
  const size_t n = a.size();
  std::vector<std::complex<double>> z(n);
  for (size_t j = 0; j < n; ++j) z[j] = {a[j], b[j]};
  fourierTransform(z, false);
  aOut.resize(n), bOut.resize(n);
  // Z = A + iB, where A and B are conjugate-symmetric: A_k = (Z_k + conj Z_-k) / 2, B_k = (Z_k - conj Z_-k) / 2i.
  for (size_t k = 0; k < n; ++k) {
    const std::complex<double> mirror = std::conj(z[(n - k) % n]);
    aOut[k] = (z[k] + mirror) * 0.5;
    bOut[k] = (z[k] - mirror) * std::complex<double>(0, -0.5);
  }
}

void inverseTransformPair(const std::vector<std::complex<double>>& a, const std::vector<std::complex<double>>& b,
                          std::vector<double>& aOut, std::vector<double>& bOut) {
  const size_t n = a.size();
  std::vector<std::complex<double>> z(n);
  for (size_t k = 0; k < n; ++k) z[k] = a[k] + std::complex<double>(0, 1) * b[k];
  fourierTransform(z, true);
  aOut.resize(n), bOut.resize(n);
  for (size_t j = 0; j < n; ++j) aOut[j] = z[j].real(), bOut[j] = z[j].imag();
}

}  // namespace study
