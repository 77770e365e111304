#include "study/statistics/finite_run.h"

#include <algorithm>
#include <array>
#include <cmath>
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
// then not differences of growing squares.
struct StepLaw {
  std::array<double, 3> win{};
  std::array<double, 3> reward{};
  double rateK = 0, rateF = 0, rateT = 0;
};

// Within one state: its chance, and E[X 1{state}] and E[X Y 1{state}] for the centred figures
// K, F, T and the open chain's length C (0 in base mode).
struct StateMoments {
  double p = 0, k = 0, f = 0, t = 0, c = 0;
  double kk = 0, ff = 0, tt = 0, ft = 0, tc = 0, fc = 0, cc = 0;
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
  r.state[kBaseMode].p = 1.0;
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

// A step's sums of the increments of K~, F and T, and of their squares and product.
struct StepSums {
  double dk = 0, df = 0, dt = 0, dkk = 0, dff = 0, dtt = 0, dft = 0;
};

// With chance w, from s to `to`: K~ gains a, C gains `grow` (0 or 1), F and T gain nothing.
void moveMass(const StepLaw& law, const StateMoments& s, double w, StateMoments& to, double a, double grow, StepSums& d) {
  if (w == 0) return;
  const double rF = law.rateF, rT = law.rateT;
  double k = a * s.p, f = -rF * s.p, t = -rT * s.p;
  double kk = 2 * a * s.k + a * a * s.p;
  double ff = -2 * rF * s.f + rF * rF * s.p;
  double tt = -2 * rT * s.t + rT * rT * s.p;
  double ft = -rT * s.f - rF * s.t + rF * rT * s.p;
  to.p += w * s.p;
  to.k += w * (s.k + k);
  to.f += w * (s.f + f);
  to.t += w * (s.t + t);
  to.c += w * (s.c + grow * s.p);
  to.kk += w * (s.kk + kk);
  to.ff += w * (s.ff + ff);
  to.tt += w * (s.tt + tt);
  to.ft += w * (s.ft + ft);
  to.tc += w * (s.tc + grow * s.t - rT * s.c - rT * grow * s.p);
  to.fc += w * (s.fc + grow * s.f - rF * s.c - rF * grow * s.p);
  to.cc += w * (s.cc + 2 * grow * s.c + grow * grow * s.p);
  d.dk += w * k, d.df += w * f, d.dt += w * t;
  d.dkk += w * kk, d.dff += w * ff, d.dtt += w * tt, d.dft += w * ft;
}

// With chance w, from s the chain finishes: F gains 1, T gains C + 1, C returns to 0.
void finishChain(const StepLaw& law, const StateMoments& s, double w, StateMoments& to, double a, StepSums& d) {
  if (w == 0) return;
  const double u = 1 - law.rateF, v = 1 - law.rateT;
  double k = a * s.p, f = u * s.p, t = s.c + v * s.p;
  double kk = 2 * a * s.k + a * a * s.p;
  double ff = 2 * u * s.f + u * u * s.p;
  double tt = s.cc + 2 * s.tc + 2 * v * (s.t + s.c) + v * v * s.p;
  double ft = s.fc + v * s.f + u * (s.t + s.c) + u * v * s.p;
  to.p += w * s.p;
  to.k += w * (s.k + k);
  to.f += w * (s.f + f);
  to.t += w * (s.t + t);
  to.kk += w * (s.kk + kk);
  to.ff += w * (s.ff + ff);
  to.tt += w * (s.tt + tt);
  to.ft += w * (s.ft + ft);
  d.dk += w * k, d.df += w * f, d.dt += w * t;
  d.dkk += w * kk, d.dff += w * ff, d.dtt += w * tt, d.dft += w * ft;
}

// The three states' moments one spin on, into `next`.
void stepStates(const Recursion& r, const StepLaw& law, std::array<StateMoments, 3>& next, StepSums& d) {
  const double rK = law.rateK;
  const StateMoments &base = r.state[kBaseMode], &two = r.state[kTwoLeft], &one = r.state[kOneLeft];
  const std::array<double, 3>& w = law.win;
  const std::array<double, 3>& g = law.reward;
  moveMass(law, base, 1 - w[0], next[kBaseMode], -rK, 0, d);
  moveMass(law, base, w[0] / 3, next[kTwoLeft], g[0] - rK, 1, d);
  moveMass(law, base, w[0] * 2 / 3, next[kBaseMode], g[0] - rK, 0, d);
  moveMass(law, two, 1 - w[1], next[kTwoLeft], -rK, 0, d);
  moveMass(law, two, w[1] / 3, next[kTwoLeft], g[1] - rK, 1, d);
  moveMass(law, two, w[1] * 2 / 3, next[kOneLeft], g[1] - rK, 1, d);
  moveMass(law, one, 1 - w[2], next[kOneLeft], -rK, 0, d);
  moveMass(law, one, w[2] / 3, next[kTwoLeft], g[2] - rK, 1, d);
  finishChain(law, one, w[2] * 2 / 3, next[kBaseMode], g[2] - rK, d);
}

// The open chains' lengths: every jackpot in a chain lengthens it by one. The cells are stepped
// in place from the longest down, each cell's new value made of the old ones at and below it,
// so that no copy of them is stored and read straight back. Cells 0 of both and 1 of the one
// left stay 0. `begun` is the chance that a chain begins.
void stepOpenChains(Recursion& r, const std::array<double, 3>& w, double begun, Figures& d) {
  const double keepTwo = 1 - w[1], keepOne = 1 - w[2], renewTwo = w[1] / 3, renewOne = w[2] / 3;
  const double onward = w[1] * 2 / 3, ends = w[2] * 2 / 3;
  for (size_t c = 2; c <= kLastCell; ++c) d[kEnded + c + 1] = ends * r.one[c];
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

// The increments of the means and spreads, from the moments before the step.
void setIncrements(const Recursion& r, const StepLaw& law, const StepSums& s, Figures& d) {
  const StateMoments &base = r.state[kBaseMode], &two = r.state[kTwoLeft], &one = r.state[kOneLeft];
  const std::array<double, 3>& w = law.win;
  const std::array<double, 3>& g = law.reward;
  d[kMeanK] = base.p * w[0] * g[0] + two.p * w[1] * g[1] + one.p * w[2] * g[2];
  d[kVarK] = s.dkk - 2 * r.k * s.dk - s.dk * s.dk;
  d[kMeanF] = one.p * w[2] * 2 / 3;
  d[kVarF] = s.dff - 2 * r.f * s.df - s.df * s.df;
  d[kMeanT] = (one.c + one.p) * w[2] * 2 / 3;
  d[kVarT] = s.dtt - 2 * r.t * s.dt - s.dt * s.dt;
  d[kCovFT] = s.dft - r.f * s.dt - r.t * s.df - s.df * s.dt;
}

void addIncrements(Recursion& r, const std::array<StateMoments, 3>& next, const StepSums& s, const Figures& d) {
  r.state = next;
  r.k += s.dk, r.f += s.df, r.t += s.dt;
  r.kk += s.dkk, r.ff += s.dff, r.tt += s.dtt, r.ft += s.dft;
  r.meanK += d[kMeanK], r.meanF += d[kMeanF], r.meanT += d[kMeanT];
  r.begun += d[kBegun];
  for (size_t i = 0; i < kEndedCells; ++i) r.ended[i] += d[kEnded + i];
  ++r.steps;
}

// Steps the recursion once and returns the increments of its figures.
Figures step(Recursion& r, const StepLaw& law) {
  std::array<StateMoments, 3> next{};
  StepSums sums;
  stepStates(r, law, next, sums);
  Figures d{};
  d[kBegun] = r.state[kBaseMode].p * law.win[0] / 3;
  stepOpenChains(r, law.win, d[kBegun], d);
  setIncrements(r, law, sums, d);
  addIncrements(r, next, sums, d);
  return d;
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
  return law;
}

// The machine's jackpots, K counting those whose dry spell was played in base mode.
StepLaw jackpotLaw() {
  StepLaw law;
  law.win = {1, 1, 1};
  law.reward = {1, 0, 0};
  law.rateK = kBaseDryShare;
  law.rateF = 4.0 / 27.0;
  law.rateT = 19.0 / 27.0;
  return law;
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
