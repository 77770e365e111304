// The one continued fraction of the study's special functions, evaluated by the modified Lentz
// method, which keeps the ratios of successive convergents rather than the convergents, so that
// nothing overflows however many terms it takes.
#pragma once

#include <cmath>
#include <limits>

namespace study {

struct FractionValue {
  double value = 0;
  bool converged = false;  // the last group of terms changed the value by less than the precision asked
};

// Lentz's state once the fraction's first denominator b0 is taken: the value h = d = 1 / b0, and
// c, which a fraction starts at 1 / tiny (as if infinite) or at 1 as its own form has it.
struct LentzStart {
  double c = 0;
  double d = 0;
};

// Stands in for a zero denominator, which the method may meet on its way.
inline constexpr double kFractionTiny = std::numeric_limits<double>::min() / 1e-16;

// The value of the fraction from `start` on: `term(j, a, b)` gives a_j and b_j for j >= 1. The
// terms come in groups of `group` (a fraction whose convergents settle only pair by pair is
// tested at each pair's end); it stops once a group changes the value by less than a relative
// `epsilon`, or after `maxGroups` groups, unconverged.
template <typename Term>
FractionValue lentzFraction(LentzStart start, Term term, int group, double epsilon, int maxGroups) {
  auto away = [](double v) { return std::fabs(v) < kFractionTiny ? kFractionTiny : v; };
  double c = start.c, d = start.d, h = start.d;
  for (int j = 1; j <= maxGroups * group; ++j) {
    double a = 0, b = 0;
    term(j, a, b);
    d = 1.0 / away(b + a * d);
    c = away(b + a / c);
    const double delta = d * c;
    h *= delta;
    if (j % group == 0 && std::fabs(delta - 1.0) < epsilon) return {h, true};
  }
  return {h, false};
}

}  // namespace study
