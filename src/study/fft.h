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

}  // namespace study
