#include "study/statistics/finite_run.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "engine/waypoints.h"
#include "study/statistics/theory.h"

namespace study {

namespace {

enum State : size_t { kBaseMode = 0, kTwoLeft = 1, kOneLeft = 2 };

// Open chains have a cell for each length up to the last, which holds every length from it on;
// a chain that finishes from it is at least kChainTableLength long.
constexpr size_t kLastCell = kChainTableLength - 1;
constexpr size_t kEndedCells = kChainTableLength + 1;  // finished lengths 0 to 63, and 64 on

// One step of the recursion: a spin, which is a jackpot with the win chance of its state's mode,
// or a jackpot (chance 1). Each jackpot adds its state's reward to the counted figure K: 1 for
// runs of spins (K is the jackpots), 1 in base mode for runs of jackpots (K is the dry spells
// played in base mode, from which the spins follow). The rates are the long-run gains of K, F and
// T a step, by which the figures are centred so that their means stay bounded: the variances are
// then not differences of growing squares. The chances of a state's moves, from its win chance w,
// are taken once for all the steps: 1 - w to stay, w / 3 to renew a chain (or begin one), w 2 / 3
// to go on (or finish, from one left).
struct StepLaw {
  std::array<double, 3> win{};
  std::array<double, 3> reward{};
  double rateK = 0, rateF = 0, rateT = 0;
  std::array<double, 3> keep{}, renew{}, onward{};
};

StepLaw withMoves(StepLaw law) {
  for (size_t i = 0; i < 3; ++i) {
    law.keep[i] = 1 - law.win[i];
    law.renew[i] = law.win[i] / 3;
    law.onward[i] = law.win[i] * 2 / 3;
  }
  return law;
}

// Within one state: its chance, and E[X 1{state}] and E[X Y 1{state}] for the centred figures
// K, F, T and the open chain's length C (0 in base mode), in three groups of four that a step
// moves lane by lane: the first two from every state, the open chain's only while it stays open.
struct StateMoments {
  alignas(32) std::array<double, 4> means{};  // p, k, f, t
  alignas(32) std::array<double, 4> squares{};  // kk, ff, tt, ft
  alignas(32) std::array<double, 4> chain{};  // c, tc, fc, cc
};

struct Recursion {
  uint64_t steps = 0;
  std::array<StateMoments, 3> state{};
  // P(raised with 2 or 1 left, open chain of length c), c from 1.
  std::array<double, kChainTableLength> two{}, one{};
  // The states' moments summed, kept apart so that each step's increments are exact rather than
  // differences of sums.
  double k = 0, f = 0, t = 0, kk = 0, ff = 0, tt = 0, ft = 0;
  // The means themselves, uncentred, so that what cannot happen yet has a mean of exactly 0.
  double meanK = 0, meanF = 0, meanT = 0;
  double begun = 0;
  std::array<double, kEndedCells> ended{};  // mean finished chains of each length
};

Recursion freshRecursion() {
  Recursion r;
  r.state[kBaseMode].means[0] = 1.0;
  return r;
}

// The figures a run's moments are made of, as one array so that a linear extension is a loop.
enum Figure : size_t { kMeanK, kVarK, kMeanF, kVarF, kMeanT, kVarT, kCovFT, kBegun, kEnded };
constexpr size_t kFigureCount = kEnded + kEndedCells;
using Figures = std::array<double, kFigureCount>;

Figures figuresOf(const Recursion& r) {
  Figures out{};
  out[kMeanK] = r.meanK;
  out[kVarK] = r.kk - r.k * r.k;
  out[kMeanF] = r.meanF;
  // No chain has finished in any run yet: the centring's rounding must not show as a spread.
  if (r.meanF > 0) {
    out[kVarF] = r.ff - r.f * r.f;
    out[kMeanT] = r.meanT;
    out[kVarT] = r.tt - r.t * r.t;
    out[kCovFT] = r.ft - r.f * r.t;
  }
  out[kBegun] = r.begun;
  std::copy(r.ended.begin(), r.ended.end(), out.begin() + kEnded);
  return out;
}

// Four doubles, in one vector of four where the processor has them (AVX2) and in two of two
// elsewhere. Every operation is the scalar one on each lane, so that each value takes the same
// steps, and gets the same bits, as it would alone.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
typedef double Wide __attribute__((vector_size(4 * sizeof(double))));

#define DRAVO_INLINE [[gnu::always_inline]] inline

struct WideQuad {
  Wide v;
  DRAVO_INLINE static WideQuad of(double a, double b, double c, double d) { return {Wide{a, b, c, d}}; }
  DRAVO_INLINE static WideQuad load(const std::array<double, 4>& x) {
    WideQuad q;
    std::memcpy(&q.v, x.data(), sizeof q.v);
    return q;
  }
  DRAVO_INLINE void store(std::array<double, 4>& x) const { std::memcpy(x.data(), &v, sizeof v); }
  // Lane j of the result is lane ij of x, or lane ij - 4 of y when ij is 4 or more.
  template <int i0, int i1, int i2, int i3>
  DRAVO_INLINE static WideQuad pick(const WideQuad& x, const WideQuad& y) {
    return {__builtin_shufflevector(x.v, y.v, i0, i1, i2, i3)};
  }
  DRAVO_INLINE friend WideQuad operator+(const WideQuad& x, const WideQuad& y) { return {x.v + y.v}; }
  DRAVO_INLINE friend WideQuad operator-(const WideQuad& x, const WideQuad& y) { return {x.v - y.v}; }
  DRAVO_INLINE friend WideQuad operator*(const WideQuad& x, const WideQuad& y) { return {x.v * y.v}; }
};

struct PairQuad {
  Pair lo, hi;
  DRAVO_INLINE static PairQuad of(double a, double b, double c, double d) { return {Pair{a, b}, Pair{c, d}}; }
  DRAVO_INLINE static PairQuad load(const std::array<double, 4>& x) {
    PairQuad q;
    std::memcpy(&q.lo, x.data(), sizeof q.lo);
    std::memcpy(&q.hi, x.data() + 2, sizeof q.hi);
    return q;
  }
  DRAVO_INLINE void store(std::array<double, 4>& x) const {
    std::memcpy(x.data(), &lo, sizeof lo);
    std::memcpy(x.data() + 2, &hi, sizeof hi);
  }
  template <int i>
  DRAVO_INLINE static const Pair& half(const PairQuad& x, const PairQuad& y) {
    if constexpr (i < 2) return x.lo;
    else if constexpr (i < 4) return x.hi;
    else if constexpr (i < 6) return y.lo;
    else return y.hi;
  }
  template <int i, int j>
  DRAVO_INLINE static Pair pickPair(const PairQuad& x, const PairQuad& y) {
    return __builtin_shufflevector(half<i>(x, y), half<j>(x, y), i % 2, 2 + j % 2);
  }
  template <int i0, int i1, int i2, int i3>
  DRAVO_INLINE static PairQuad pick(const PairQuad& x, const PairQuad& y) {
    return {pickPair<i0, i1>(x, y), pickPair<i2, i3>(x, y)};
  }
  DRAVO_INLINE friend PairQuad operator+(const PairQuad& x, const PairQuad& y) { return {x.lo + y.lo, x.hi + y.hi}; }
  DRAVO_INLINE friend PairQuad operator-(const PairQuad& x, const PairQuad& y) { return {x.lo - y.lo, x.hi - y.hi}; }
  DRAVO_INLINE friend PairQuad operator*(const PairQuad& x, const PairQuad& y) { return {x.lo * y.lo, x.hi * y.hi}; }
};

template <typename Q>
DRAVO_INLINE Q all(double x) {
  return Q::of(x, x, x, x);
}

// One state's moments as the step works on them.
template <typename Q>
struct Lanes {
  Q means, squares, chain;
};

template <typename Q>
DRAVO_INLINE Lanes<Q> loaded(const StateMoments& s) {
  return {Q::load(s.means), Q::load(s.squares), Q::load(s.chain)};
}

// A step's sums of the increments of K~, F and T, and of their squares and product, in the lanes
// of the fields they are the increments of (the lane of p holds nothing).
template <typename Q>
struct StepSums {
  Q means = all<Q>(0);    // -, dk, df, dt
  Q squares = all<Q>(0);  // dkk, dff, dtt, dft
};

// One move out of a state, before its chance is taken: `to` holds the state's fields with the
// move's increments added, `sums` the increments alone.
template <typename Q>
struct Move {
  Lanes<Q> to;
  StepSums<Q> sums;
};

// From s, K~ gains a, C gains `grow` (0 or 1), F and T gain nothing.
template <typename Q>
DRAVO_INLINE Move<Q> stayOpen(const StepLaw& law, const Lanes<Q>& s, double a, double grow) {
  const double rF = law.rateF, rT = law.rateT;
  const Q p = Q::template pick<0, 0, 0, 0>(s.means, s.means), t = Q::template pick<3, 3, 3, 3>(s.means, s.means);
  const Q c = Q::template pick<0, 0, 0, 0>(s.chain, s.chain);
  Move<Q> m;
  m.sums.means = Q::of(0, a, -rF, -rT) * p;
  // 2 a k, -2 rF f, -2 rT t, and -rT f - rF t, each then with its multiple of p.
  Q cross = Q::of(2 * a, -2 * rF, -2 * rT, -rT) * Q::template pick<1, 2, 3, 2>(s.means, s.means);
  cross = Q::template pick<0, 1, 2, 7>(cross, cross - all<Q>(rF) * t);
  m.sums.squares = cross + Q::of(a * a, rF * rF, rT * rT, rF * rT) * p;
  m.to.means = Q::template pick<0, 5, 6, 7>(s.means, s.means + m.sums.means);
  m.to.squares = s.squares + m.sums.squares;
  // c + grow p; tc + grow t - rT c - rT grow p; fc + grow f - rF c - rF grow p; cc + 2 grow c + grow^2 p.
  const Q grown = s.chain + Q::of(grow, grow, grow, 2 * grow) * Q::template pick<0, 3, 2, 4>(s.means, s.chain);
  const Q less = grown - Q::of(0, rT, rF, 0) * c - Q::of(0, rT * grow, rF * grow, 0) * p;
  const Q more = grown + all<Q>(grow * grow) * p;
  m.to.chain = Q::template pick<0, 1, 2, 7>(Q::template pick<0, 5, 6, 3>(grown, less), more);
  return m;
}

// From s the chain finishes: F gains 1, T gains C + 1, C returns to 0. The open chain's lanes
// are not moved.
template <typename Q>
DRAVO_INLINE Move<Q> finishChain(const StepLaw& law, const StateMoments& s, const Lanes<Q>& lanes, double a) {
  const double u = 1 - law.rateF, v = 1 - law.rateT;
  const double p = s.means[0], k = s.means[1], f = s.means[2], t = s.means[3];
  const double c = s.chain[0], tc = s.chain[1], fc = s.chain[2], cc = s.chain[3];
  Move<Q> m;
  m.sums.means = Q::of(0, a * p, u * p, c + v * p);
  m.sums.squares = Q::of(2 * a * k + a * a * p, 2 * u * f + u * u * p, cc + 2 * tc + 2 * v * (t + c) + v * v * p,
                         fc + v * f + u * (t + c) + u * v * p);
  m.to.means = Q::template pick<0, 5, 6, 7>(lanes.means, lanes.means + m.sums.means);
  m.to.squares = lanes.squares + m.sums.squares;
  return m;
}

// With chance w, the move's mass into `to` and its increments into d; the open chain's lanes only
// when `chain`. A move that cannot happen adds nothing, not even a zero.
template <bool chain, typename Q>
DRAVO_INLINE void addMove(const Move<Q>& m, double w, Lanes<Q>& to, StepSums<Q>& d) {
  if (w == 0) return;
  const Q weight = all<Q>(w);
  to.means = to.means + weight * m.to.means;
  to.squares = to.squares + weight * m.to.squares;
  if (chain) to.chain = to.chain + weight * m.to.chain;
  d.means = d.means + weight * m.sums.means;
  d.squares = d.squares + weight * m.sums.squares;
}

// The three states' moments one spin on, into r, each move's mass added in the same order into
// every field as its own sum would take it, from 0.
template <typename Q>
DRAVO_INLINE StepSums<Q> stepStates(Recursion& r, const StepLaw& law) {
  const double rK = law.rateK;
  const std::array<double, 3>& g = law.reward;
  const Lanes<Q> base = loaded<Q>(r.state[kBaseMode]), two = loaded<Q>(r.state[kTwoLeft]), one = loaded<Q>(r.state[kOneLeft]);
  const Lanes<Q> zero{all<Q>(0), all<Q>(0), all<Q>(0)};
  Lanes<Q> toBase = zero, toTwo = zero, toOne = zero;
  StepSums<Q> d;
  const Move<Q> twoWins = stayOpen(law, two, g[1] - rK, 1);
  addMove<true>(stayOpen(law, base, -rK, 0), law.keep[0], toBase, d);
  addMove<true>(stayOpen(law, base, g[0] - rK, 1), law.renew[0], toTwo, d);
  addMove<true>(stayOpen(law, base, g[0] - rK, 0), law.onward[0], toBase, d);
  addMove<true>(stayOpen(law, two, -rK, 0), law.keep[1], toTwo, d);
  addMove<true>(twoWins, law.renew[1], toTwo, d);
  addMove<true>(twoWins, law.onward[1], toOne, d);
  addMove<true>(stayOpen(law, one, -rK, 0), law.keep[2], toOne, d);
  addMove<true>(stayOpen(law, one, g[2] - rK, 1), law.renew[2], toTwo, d);
  addMove<false>(finishChain(law, r.state[kOneLeft], one, g[2] - rK), law.onward[2], toBase, d);
  const std::array<const Lanes<Q>*, 3> next{&toBase, &toTwo, &toOne};
  for (size_t i = 0; i < 3; ++i) {
    next[i]->means.store(r.state[i].means);
    next[i]->squares.store(r.state[i].squares);
    next[i]->chain.store(r.state[i].chain);
  }
  return d;
}

// The open chains' lengths: every jackpot in a chain lengthens it by one. The cells are stepped
// in place from the longest down, each cell's new value made of the old ones at and below it,
// so that no copy of them is stored and read straight back. Cells 0 of both and 1 of the one
// left stay 0. `begun` is the chance that a chain begins.
DRAVO_INLINE void stepOpenChains(Recursion& r, const StepLaw& law, double begun, Figures& d) {
  const double keepTwo = law.keep[1], keepOne = law.keep[2], renewTwo = law.renew[1], renewOne = law.renew[2];
  const double onward = law.onward[1], ends = law.onward[2];
  // The finished chains' lengths, added as they are found: lengths 0 to 2 never end a chain, and
  // their cells stay 0.
  d[kEnded] = d[kEnded + 1] = d[kEnded + 2] = 0;
  for (size_t c = 2; c <= kLastCell; ++c) {
    const double ended = ends * r.one[c];
    d[kEnded + c + 1] = ended;
    r.ended[c + 1] += ended;
  }
  double lastTwo = keepTwo * r.two[kLastCell] + renewTwo * r.two[kLastCell - 1] + renewOne * r.one[kLastCell - 1];
  double lastOne = keepOne * r.one[kLastCell] + onward * r.two[kLastCell - 1];
  lastTwo += renewTwo * r.two[kLastCell] + renewOne * r.one[kLastCell];
  lastOne += onward * r.two[kLastCell];
  r.two[kLastCell] = lastTwo, r.one[kLastCell] = lastOne;
  for (size_t c = kLastCell - 1; c >= 2; --c) {
    const double two = keepTwo * r.two[c] + renewTwo * r.two[c - 1] + renewOne * r.one[c - 1];
    r.one[c] = keepOne * r.one[c] + onward * r.two[c - 1];
    r.two[c] = two;
  }
  r.two[1] = keepTwo * r.two[1] + begun;
}

// The increments of the means, from the states before the step.
DRAVO_INLINE void setMeans(const Recursion& r, const StepLaw& law, Figures& d) {
  const StateMoments &base = r.state[kBaseMode], &two = r.state[kTwoLeft], &one = r.state[kOneLeft];
  const std::array<double, 3>& w = law.win;
  const std::array<double, 3>& g = law.reward;
  d[kMeanK] = base.means[0] * w[0] * g[0] + two.means[0] * w[1] * g[1] + one.means[0] * w[2] * g[2];
  d[kMeanF] = one.means[0] * w[2] * 2 / 3;
  d[kMeanT] = (one.chain[0] + one.means[0]) * w[2] * 2 / 3;
  d[kBegun] = base.means[0] * w[0] / 3;
}

// The increments of the spreads and the figures' sums moved by them.
template <typename Q>
DRAVO_INLINE void addSpreads(Recursion& r, const StepSums<Q>& sums, Figures& d) {
  std::array<double, 4> means, squares;
  sums.means.store(means);
  sums.squares.store(squares);
  const double dk = means[1], df = means[2], dt = means[3];
  d[kVarK] = squares[0] - 2 * r.k * dk - dk * dk;
  d[kVarF] = squares[1] - 2 * r.f * df - df * df;
  d[kVarT] = squares[2] - 2 * r.t * dt - dt * dt;
  d[kCovFT] = squares[3] - r.f * dt - r.t * df - df * dt;
  r.k += dk, r.f += df, r.t += dt;
  r.kk += squares[0], r.ff += squares[1], r.tt += squares[2], r.ft += squares[3];
}

DRAVO_INLINE void addIncrements(Recursion& r, const Figures& d) {
  r.meanK += d[kMeanK], r.meanF += d[kMeanF], r.meanT += d[kMeanT];
  r.begun += d[kBegun];
  ++r.steps;
}

// Steps the recursion once and returns the increments of its figures, each computed from the
// recursion as it was before the step.
template <typename Q>
DRAVO_INLINE Figures stepWith(Recursion& r, const StepLaw& law) {
  Figures d;  // every figure is set below
  setMeans(r, law, d);
  stepOpenChains(r, law, d[kBegun], d);
  addSpreads(r, stepStates<Q>(r, law), d);
  addIncrements(r, d);
  return d;
}

Figures stepPortable(Recursion& r, const StepLaw& law) { return stepWith<PairQuad>(r, law); }

#if defined(__x86_64__)
// The same with the groups whole in AVX2's registers, and with the chains' cells eight at a time
// in AVX-512's. AVX-512 brings fused multiply-adds, which would round once where the scalar steps
// round twice: this file is built with -ffp-contract=off (CMakeLists.txt), so every lane takes
// the scalar steps.
__attribute__((target("avx2"))) Figures stepAvx2(Recursion& r, const StepLaw& law) { return stepWith<WideQuad>(r, law); }
__attribute__((target("avx512f"))) Figures stepAvx512(Recursion& r, const StepLaw& law) {
  return stepWith<WideQuad>(r, law);
}
#endif

Figures step(Recursion& r, const StepLaw& law) {
#if defined(__x86_64__)
  static const auto chosen = __builtin_cpu_supports("avx512f") ? stepAvx512
                             : __builtin_cpu_supports("avx2")  ? stepAvx2
                                                               : stepPortable;
#else
  static const auto chosen = stepPortable;
#endif
  return chosen(r, law);
}

// The machine's spins, at a factor of 1 or more (0 for the reference recursion at factor 0).
StepLaw spinLaw(const WinChances& chances) {
  StepLaw law;
  law.win = {chances.base, chances.raised, chances.raised};
  law.reward = {1, 1, 1};
  if (chances.raised > 0) {
    // Per jackpot: 4/27 chains begin (and as many finish), and they are 19/4 long; the dry spells
    // are shared between the modes as the engine's rates have them.
    law.rateK = 1.0 / (kBaseDryShare / chances.base + kRaisedDryShare / chances.raised);
    law.rateF = law.rateK * 4.0 / 27.0;
    law.rateT = law.rateK * 19.0 / 27.0;
  }
  return withMoves(law);
}

// The machine's jackpots, K counting those whose dry spell was played in base mode.
StepLaw jackpotLaw() {
  StepLaw law;
  law.win = {1, 1, 1};
  law.reward = {1, 0, 0};
  law.rateK = kBaseDryShare;
  law.rateF = 4.0 / 27.0;
  law.rateT = 19.0 / 27.0;
  return withMoves(law);
}

// The increments are settled when each (but the lengths 0 to 2, which never end a chain) is
// nonzero and has moved by no more than this share of itself over the last quarter of the steps,
// twice running; for the chain law, this share of the chains finished, since the long chains'
// tiny shares would otherwise take several times as many steps at high odds and low factors. The deviation decays geometrically, so over a quarter of the steps it shrinks by a
// large factor once it is small at all: what is left is about the movement seen.
constexpr double kSettledShare = 1e-12;
// By this many steps the state chain has mixed far below double precision at any odds up to 999
// (it forgets its start at a rate of at least about 1/999 a step), so what still moves is
// rounding: the increments are taken as settled there.
constexpr uint64_t kStepLimit = uint64_t{1} << 22;
constexpr size_t kMaxStored = 256;                  // stored steps, about 2 KB each

bool agree(const Figures& now, const Figures& before) {
  for (size_t i = 0; i < kEnded; ++i)
    if (now[i] == 0 || std::abs(now[i] - before[i]) > kSettledShare * std::abs(now[i])) return false;
  for (size_t i = kEnded + 3; i < kFigureCount; ++i)
    if (now[i] == 0 || std::abs(now[i] - before[i]) > kSettledShare * now[kMeanF]) return false;
  return true;
}

RunMoments spinRunOf(const Figures& f, uint64_t n);
RunMoments jackpotRunOf(const Figures& f, uint64_t m, const WinChances& chances);

}  // namespace

struct FiniteRunModel::Tables {
  StepLaw law;
  uint64_t stride = 1;
  std::vector<Recursion> stored;  // after 0, stride, 2 stride, ... steps
  uint64_t settled = 0;
  Figures atSettled{}, increment{};

  // Steps until the increments settle, or to `longest` steps, past which nothing is asked.
  Tables(const StepLaw& stepLaw, uint64_t longest) : law(stepLaw) {
    Recursion r = freshRecursion();
    stored.reserve(kMaxStored + 1);
    stored.push_back(r);
    Figures before{};
    uint64_t beforeSteps = 0;
    int agreements = 0;
    for (;;) {
      Figures d = step(r, law);
      if (r.steps % stride == 0) {
        stored.push_back(r);
        if (stored.size() > kMaxStored) {
          for (size_t i = 0; 2 * i < stored.size(); ++i) stored[i] = stored[2 * i];
          stored.resize((stored.size() + 1) / 2);
          stride *= 2;
        }
      }
      bool check = r.steps >= beforeSteps + std::max<uint64_t>(16, beforeSteps / 4);
      if (check) agreements = agree(d, before) ? agreements + 1 : 0;
      if (agreements == 2 || r.steps >= kStepLimit || r.steps >= longest) {
        settled = r.steps;
        atSettled = figuresOf(r);
        increment = d;
        return;
      }
      if (check) {
        before = d;
        beforeSteps = r.steps;
      }
    }
  }

  Figures at(uint64_t n) const {
    if (n >= settled) {
      Figures f = atSettled;
      double extra = static_cast<double>(n - settled);
      for (size_t i = 0; i < kFigureCount; ++i) f[i] += extra * increment[i];
      return f;
    }
    Recursion r = stored[n / stride];
    for (uint64_t i = n % stride; i > 0; --i) step(r, law);
    return figuresOf(r);
  }
};

namespace {

void fillChains(RunMoments& run, const Figures& f) {
  run.chainsFinished = {f[kMeanF], f[kVarF]};
  run.chainTotal = {f[kMeanT], f[kVarT]};
  run.finishedCovariance = f[kCovFT];
  run.chainsBegun = f[kBegun];
  double atLeast = f[kEnded + kChainTableLength];
  for (size_t length = kChainTableLength; length-- > 0;) {
    atLeast += f[kEnded + length];
    run.chainsAtLeast[length] = atLeast;
  }
}

RunMoments spinRunOf(const Figures& f, uint64_t n) {
  RunMoments run;
  run.spins = {static_cast<double>(n), 0};
  run.jackpots = {f[kMeanK], f[kVarK]};
  fillChains(run, f);
  return run;
}

// The spins are the dry spells, each geometric with its mode's win chance, given the modes: with
// b of the m spells in base mode, the mean is b / p0 + (m - b) / p1, and the variance the spells'
// own plus that of the mean over b.
RunMoments jackpotRunOf(const Figures& f, uint64_t m, const WinChances& chances) {
  RunMoments run;
  double jackpots = static_cast<double>(m);
  double p0 = chances.base, p1 = chances.raised;
  double base = f[kMeanK], raised = jackpots - base;
  double apart = 1 / p0 - 1 / p1;
  run.jackpots = {jackpots, 0};
  run.spins.mean = base / p0 + raised / p1;
  run.spins.variance = base * (1 - p0) / (p0 * p0) + raised * (1 - p1) / (p1 * p1) + apart * apart * f[kVarK];
  fillChains(run, f);
  return run;
}

// The raised mode never wins: the jackpots are a Bernoulli process of chance p a spin until the
// first variation jackpot, which has chance x = p / 3 a spin, so with q = 1 - x,
//   E[J] = sum over spins t of q^(t-1) p = 3 (1 - q^n),
//   E[J^2] = E[J] + 2 sum over spins s < t of q^(t-2) (2x) p = E[J] + 12 ((1 - q^n) - n x q^(n-1)),
// the pairs being an other jackpot at s and any at t with no variation before. At most one chain
// begins, and none finishes.
RunMoments spinRunNeverRaised(double baseChance, uint64_t n) {
  double x = baseChance / 3;
  double spins = static_cast<double>(n);
  double logQ = std::log1p(-x);
  double varied = -std::expm1(spins * logQ);  // 1 - q^n, P(a variation jackpot came)
  double squares = 3 * varied + 12 * (varied - spins * x * std::exp((spins - 1) * logQ));
  double mean = 3 * varied;
  RunMoments run;
  run.spins = {spins, 0};
  run.jackpots = {mean, squares - mean * mean};
  run.chainsBegun = varied;
  return run;
}

}  // namespace

void add(RunMoments& sum, const RunMoments& run) {
  auto addMoments = [](Moments& a, const Moments& b) {
    a.mean += b.mean;
    a.variance += b.variance;
  };
  addMoments(sum.spins, run.spins);
  addMoments(sum.jackpots, run.jackpots);
  addMoments(sum.chainsFinished, run.chainsFinished);
  addMoments(sum.chainTotal, run.chainTotal);
  sum.finishedCovariance += run.finishedCovariance;
  sum.chainsBegun += run.chainsBegun;
  for (size_t i = 0; i < kChainTableLength; ++i) sum.chainsAtLeast[i] += run.chainsAtLeast[i];
}

FiniteRunModel::FiniteRunModel(int odds, int factor)
    : FiniteRunModel(odds, factor, WinChances{winChance(odds, 1), winChance(odds, factor)}) {}

FiniteRunModel::FiniteRunModel(int odds, int factor, const WinChances& chances, const LongestRuns& longest)
    : odds_(odds), factor_(factor), chances_(chances) {
  if (factor <= 0) return;
  spinTables_ = std::make_unique<const Tables>(spinLaw(chances), longest.spins);
  jackpotTables_ = std::make_unique<const Tables>(jackpotLaw(), longest.jackpots);
}

FiniteRunModel::~FiniteRunModel() = default;
FiniteRunModel::FiniteRunModel(FiniteRunModel&&) noexcept = default;
FiniteRunModel& FiniteRunModel::operator=(FiniteRunModel&&) noexcept = default;

RunMoments FiniteRunModel::spins(uint64_t n) const {
  if (!spinTables_) return spinRunNeverRaised(chances_.base, n);
  return spinRunOf(spinTables_->at(n), n);
}

RunMoments FiniteRunModel::spinsTotal(std::vector<uint64_t> lengths) const {
  RunMoments sum;
  std::sort(lengths.begin(), lengths.end());
  // The lengths short of the settled ones in one walk of the recursion, from the stored step
  // below each; the others at once.
  const Tables* t = spinTables_.get();
  size_t i = 0;
  if (t != nullptr) {
    Recursion r = t->stored.front();
    while (i < lengths.size() && lengths[i] < t->settled) {
      uint64_t n = lengths[i];
      if (n / t->stride * t->stride > r.steps) r = t->stored[n / t->stride];
      while (r.steps < n) step(r, t->law);
      add(sum, spinRunOf(figuresOf(r), n));
      ++i;
    }
  }
  for (; i < lengths.size(); ++i) add(sum, spins(lengths[i]));
  return sum;
}

Exact<RunMoments> FiniteRunModel::jackpots(uint64_t m) const {
  if (!jackpotTables_) return {std::nullopt, "the raised mode never wins, so a run of jackpots may never end"};
  return {jackpotRunOf(jackpotTables_->at(m), m, chances_), {}};
}

uint64_t FiniteRunModel::spinsSettled() const { return spinTables_ ? spinTables_->settled : 0; }
uint64_t FiniteRunModel::jackpotsSettled() const { return jackpotTables_ ? jackpotTables_->settled : 0; }

Exact<double> FiniteRunModel::meanChainLength(const RunMoments& sum) const {
  Exact<double> share = chainAtLeastShare(sum, 0);
  if (share.value) share.value = sum.chainTotal.mean / sum.chainsFinished.mean;
  return share;
}

Exact<double> FiniteRunModel::chainAtLeastShare(const RunMoments& sum, size_t length) const {
  if (factor_ <= 0) return {std::nullopt, "the raised mode never wins, so no chain can finish"};
  if (sum.chainsFinished.mean <= 0) return {std::nullopt, "no chain can finish in fewer than 3 jackpots"};
  if (length >= kChainTableLength) return {std::nullopt, "chains of 64 jackpots and more are not told apart"};
  return {sum.chainsAtLeast[length] / sum.chainsFinished.mean, {}};
}

RunMoments spinsStepByStep(int odds, int factor, uint64_t n) {
  StepLaw law = spinLaw(WinChances{winChance(odds, 1), winChance(odds, factor)});
  Recursion r = freshRecursion();
  for (uint64_t i = 0; i < n; ++i) step(r, law);
  return spinRunOf(figuresOf(r), n);
}

}  // namespace study
