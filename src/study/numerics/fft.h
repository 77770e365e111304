// The discrete Fourier transform of a power-of-two length, in place, for the law of a run's draws
// (piece_law.cpp): radix 2, with every twiddle factor computed from its own angle so that the
// rounding does not grow along the stages.
#pragma once

#include <complex>
#include <vector>

namespace study {

// x[k] = sum over j of x[j] e^(-2 pi i j k / n), or with +i and divided by n for the inverse.
// The length must be a power of two.
void fourierTransform(std::vector<std::complex<double>>& x, bool inverse);

// The transforms of two real sequences of the same power-of-two length, from one complex one.
void fourierTransformPair(const std::vector<double>& a, const std::vector<double>& b,
                          std::vector<std::complex<double>>& aOut, std::vector<std::complex<double>>& bOut);

// The real sequences whose transforms are a and b (each the transform of a real sequence), from
// one inverse transform.
void inverseTransformPair(const std::vector<std::complex<double>>& a, const std::vector<std::complex<double>>& b,
                          std::vector<double>& aOut, std::vector<double>& bOut);

}  // namespace study
