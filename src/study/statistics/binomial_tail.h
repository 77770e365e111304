// One length's count under its law, binomial on the pieces at risk, and the largest count whose
// exact lower tail is at most a level: what the residual scan's size at a level is made of
// (law_tests.h).
#pragma once

namespace study {

// The count of n trials with chance h each; q = 1 - h is kept beside h so that the upper tail of
// one binomial is, to the bit, the lower tail of its mirror (n, q), which counts what went on.
struct Binomial {
  double n, h, q;
  Binomial mirror() const { return {n, q, h}; }
  // log P(X <= x), for x from 0 to n.
  double logLower(double x) const;
  // log P(X <= x) to the bit and log P(X = x), for x from 0 to n - 1, from one continued fraction.
  struct Tail {
    double log, logMass;
  };
  Tail lowerTail(double x) const;
  // log P(X = x + 1) - log P(X = x), for x from 0 to n - 1.
  double logMassRatio(double x) const;
};

// Where the search for the next length starts, learnt at the length before: the guess is off by
// about the same there. `offset` is whole counts, `drift` the same to a fraction of a count.
struct TailStart {
  double offset = 0;
  double drift = 0;
};

// The largest log P(X <= x) that is at most c < 0, -infinity when P(X = 0) is above e^c.
// lowerTailWithin takes the exact tail at one count or two, found by the masses; it gives the
// same bits as lowerTailWithinByProbes, which probes the exact tail alone, and falls back on it
// when the masses leave any doubt.
double lowerTailWithin(const Binomial& law, double c, TailStart& start);
double lowerTailWithinByProbes(const Binomial& law, double c, double& offset);

}  // namespace study
