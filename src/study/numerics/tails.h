// The tails the study's p-values come from, written once: the regularized incomplete gamma and
// beta functions and the normal tail, each as a logarithm that stays accurate far below the
// smallest double. A value whose continued fraction did not converge is NaN, never a number that
// looks right.
#pragma once

namespace study {

// log Q(a, x), the regularized upper incomplete gamma function, a > 0, x >= 0.
double logUpperGammaQ(double a, double x);

// log I_x(a, b), the regularized incomplete beta function, a, b > 0.
double logIncompleteBeta(double x, double a, double b);

// logIncompleteBeta to the bit, and beside it log(x^a (1 - x)^b / B(a, b)) from the factor that
// its continued fraction multiplies: for a binomial tail, the chance of its last count, at no
// further cost.
struct IncompleteBeta {
  double log = 0;
  double logTerm = 0;
};
IncompleteBeta logIncompleteBetaWithTerm(double x, double a, double b);

// P(|Z| >= |z|) for Z standard normal, and its natural logarithm, which keeps the exponent out
// to |z| of 1e150 and more.
double normalTwoSidedTail(double z);
double logNormalTwoSidedTail(double z);

}  // namespace study
