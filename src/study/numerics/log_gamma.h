// log |Gamma(x)| for code that runs on several threads: std::lgamma sets the global signgam,
// a data race between threads; lgamma_r gives the sign to its caller instead.
#pragma once

#include <math.h>

namespace study {

inline double logGamma(double x) {
  int sign = 0;
  return ::lgamma_r(x, &sign);
}

}  // namespace study
