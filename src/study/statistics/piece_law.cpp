#include "study/statistics/piece_law.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

#include "platform/shared_work.h"
#include "study/numerics/fft.h"
#include "study/statistics/step_matrix.h"

namespace study {

namespace {

enum Mode : size_t { kBaseMode = 0, kTwoLeft = 1, kOneLeft = 2 };
constexpr size_t kModes = 3;

// Where a draw falls in a spin: the next draw begins a spin; the spin's draws so far were all
// drawn again; the spin won and its lottery draws.
enum Phase : size_t { kBefore = 0, kWithin = 1, kLottery = 2 };

// The figures a spin adds, and the finish of the chain that was open at the run's start.
enum Figure : size_t { kSpins, kJackpots, kFinished, kTotal, kOwnFinish, kFigures };
using Figures = std::array<double, kFigures>;

double winIn(const DrawChances& c, size_t mode) { return mode == kBaseMode ? c.baseWin : c.raisedWin; }

// The chance to be in a place, E[C 1{place}] for the open chain's jackpots C (counted from the
// start), and the chance to be there with the chain that was open at the start not yet finished.
struct Mass {
  double p = 0, pc = 0, open = 0;
  void add(double w, const Mass& m) { p += w * m.p, pc += w * m.pc, open += w * m.open; }
  // A jackpot of the open chain: C grows by one.
  void addLonger(double w, const Mass& m) { p += w * m.p, pc += w * (m.pc + m.p), open += w * m.open; }
  // The chain finishes: C and the start's chain are gone.
  void addFinished(double w, const Mass& m) { p += w * m.p; }
};
using Places = std::array<std::array<Mass, 3>, kModes>;  // [mode][phase]

// The expected figures of the spins that begin at this draw.
void addSpinStarts(const Places& at, const DrawChances& c, Figures& out) {
  for (size_t m = 0; m < kModes; ++m) {
    const Mass& before = at[m][kBefore];
    const double w = winIn(c, m);
    out[kSpins] += before.p;
    out[kJackpots] += before.p * w;
    if (m == kOneLeft) {  // a normal jackpot uses up the chain's last raised jackpot
      const double finish = w * (1 - c.variation);
      out[kFinished] += before.p * finish;
      out[kTotal] += (before.pc + before.p) * finish;
      out[kOwnFinish] += before.open * finish;
    }
  }
}

// Where an accepted lottery draw takes a jackpot scored in `mode`, with chance w.
void score(size_t mode, double w, const Mass& m, const DrawChances& c, Places& next) {
  const double v = c.variation;
  next[kTwoLeft][kBefore].addLonger(w * v, m);  // a variation jackpot: two raised jackpots again
  if (mode == kBaseMode) next[kBaseMode][kBefore].add(w * (1 - v), m);
  else if (mode == kTwoLeft) next[kOneLeft][kBefore].addLonger(w * (1 - v), m);
  else next[kBaseMode][kBefore].addFinished(w * (1 - v), m);
}

// One draw for every mode: a spin draw (a spin's first or a later one) or a lottery draw.
void drawOnce(const Places& at, const DrawChances& c, Places& next) {
  const double keep = c.spinReject, accept = 1 - c.spinReject;
  for (size_t m = 0; m < kModes; ++m) {
    const double w = winIn(c, m);
    for (size_t phase : {kBefore, kWithin}) {
      next[m][kWithin].add(keep, at[m][phase]);
      next[m][kBefore].add(accept * (1 - w), at[m][phase]);
      next[m][kLottery].add(accept * w, at[m][phase]);
    }
    next[m][kLottery].add(c.lotteryReject, at[m][kLottery]);
    score(m, 1 - c.lotteryReject, at[m][kLottery], c, next);
  }
}

// The unlimited run from a fresh start in one mode: sums[x] are the figures of the spins that
// begin within its first x draws, up to `settled`; from there each draw adds `rate`.
struct UnlimitedRun {
  std::vector<Figures> sums;
  Figures rate{};
  uint64_t settled = 0;

  double at(uint64_t x, size_t figure) const {
    if (x <= settled) return sums[x][figure];
    return sums[settled][figure] + static_cast<double>(x - settled) * rate[figure];
  }
};

// As in finite_run.cpp: the increments are settled when each has moved by no more than this
// share of itself over the last quarter of the draws, twice running. Those that tend to 0 (the
// jackpots when the raised mode never wins; the start's own chain) are settled below kNegligible.
constexpr double kSettledShare = 1e-12;
constexpr double kNegligible = 1e-17;
// The state chain forgets its start at a rate of at least about 1/3000 a draw at any odds up to
// 999, so by this many draws what still moves is rounding.
constexpr uint64_t kDrawLimit = uint64_t{1} << 20;

bool agree(const Figures& now, const Figures& before) {
  for (size_t f = 0; f < kOwnFinish; ++f)
    if (std::abs(now[f] - before[f]) > kSettledShare * std::abs(now[f]) + kNegligible) return false;
  return now[kOwnFinish] <= kNegligible;
}

UnlimitedRun unlimitedRun(const DrawChances& c, size_t start, uint64_t longest) {
  UnlimitedRun run;
  Places at{};
  at[start][kBefore] = Mass{1, 0, start == kBaseMode ? 0.0 : 1.0};
  run.sums.push_back(Figures{});
  Figures before{};
  uint64_t beforeDraws = 0;
  int agreements = 0;
  for (uint64_t draws = 1;; ++draws) {
    Figures d{};
    addSpinStarts(at, c, d);
    Places next{};
    drawOnce(at, c, next);
    at = next;
    Figures sum = run.sums.back();
    for (size_t f = 0; f < kFigures; ++f) sum[f] += d[f];
    run.sums.push_back(sum);
    bool check = draws >= beforeDraws + std::max<uint64_t>(64, beforeDraws / 4);
    if (check) agreements = agree(d, before) ? agreements + 1 : 0;
    if (agreements == 2 || draws >= kDrawLimit || draws >= longest) {
      run.settled = draws;
      run.rate = d;
      run.rate[kOwnFinish] = 0;
      return run;
    }
    if (check) before = d, beforeDraws = draws;
  }
}

// The law of the draws a run has taken when it reaches its own limit, and its mode then:
// p[mode][j] is the chance of first + j draws, pc[mode][j] E[C 1{...}] for the open chain C.
struct StopLaw {
  uint64_t first = 0;
  std::array<std::vector<double>, kModes> p, pc;
  size_t size() const { return p[0].size(); }
};

// The generating function of one step at z (step_matrix.h).
StepMatrix stepFunction(const DrawChances& c, bool jackpotSteps, Complex z) {
  StepMatrix m{};
  auto link = [&](size_t from, size_t to, Complex w, int op) {  // op: 0 keep C, 1 longer, 2 finished
    StepBlock& block = m[from * 3 + to];
    block.x += w;
    if (op != 2) block.z += w;
    if (op == 1) block.y += w;
  };
  const Complex lottery = (1 - c.lotteryReject) * z / (1.0 - c.lotteryReject * z);
  const double v = c.variation;
  for (size_t mode = 0; mode < kModes; ++mode) {
    const double w = winIn(c, mode);
    Complex win;
    if (jackpotSteps) {
      const double q = (1 - c.spinReject) * w;  // a draw is an accepted winning one
      win = q * z / (1.0 - (1 - q) * z);
    } else {
      const Complex spinDraw = (1 - c.spinReject) * z / (1.0 - c.spinReject * z);
      link(mode, mode, (1 - w) * spinDraw, 0);
      win = w * spinDraw;
    }
    win *= lottery;
    link(mode, kTwoLeft, win * v, 1);
    if (mode == kBaseMode) link(mode, kBaseMode, win * (1 - v), 0);
    else if (mode == kTwoLeft) link(mode, kOneLeft, win * (1 - v), 1);
    else link(mode, kBaseMode, win * (1 - v), 2);
  }
  return m;
}

// Where the draws at the run's end lie, roughly, to place the law's window: a step's draws in
// base and raised mode have their means and variances, and the modes alternate, the base mode for
// about 1/variation jackpots, the raised one for a chain's 15/4 jackpots after its first.
struct Window {
  double centre = 0, spread = 0;
};

Window windowOf(const DrawChances& c, bool jackpotSteps, double steps) {
  const double a = 1 / (1 - c.spinReject), aVar = c.spinReject * a * a;
  const double b = 1 / (1 - c.lotteryReject), bVar = c.lotteryReject * b * b;
  double mean[2], variance[2];
  for (size_t raised : {0, 1}) {
    const double w = raised ? c.raisedWin : c.baseWin;
    if (jackpotSteps) {
      const double q = (1 - c.spinReject) * w;
      mean[raised] = 1 / q + b, variance[raised] = (1 - q) / (q * q) + bVar;
    } else {
      mean[raised] = a + w * b, variance[raised] = aVar + w * bVar + w * (1 - w) * b * b;
    }
  }
  Window window;
  if (c.raisedWin <= 0) {  // at most one stay in the raised mode, which never ends
    window.centre = steps * mean[0];
    window.spread = 12 * std::sqrt(steps * std::max(variance[0], variance[1])) + steps * std::abs(mean[1] - mean[0]);
    return window;
  }
  // The modes' stays, in steps: an alternating renewal process.
  const double base = (jackpotSteps ? 1.0 : 1 / c.baseWin) / c.variation;
  const double raised = (jackpotSteps ? 1.0 : 1 / c.raisedWin) * 15.0 / 4.0;
  const double cycle = base + raised, apart = mean[1] - mean[0];
  window.centre = steps * (base * mean[0] + raised * mean[1]) / cycle;
  const double occupancy = 2 * base * base * raised * raised / (cycle * cycle * cycle);
  window.spread = 12 * std::sqrt(steps * (std::max(variance[0], variance[1]) + apart * apart * occupancy)) +
                  4 * std::abs(apart) * cycle;
  return window;
}

// The law on a window of `size` draws from `first`, by an inverse transform of the generating
// function at the size-th roots of unity: what lies outside the window would fold into it, so
// the window is widened until its far edges hold nothing.
bool fillStopLaw(const DrawChances& c, bool jackpotSteps, uint64_t steps, size_t size, StopLaw& law, unsigned threads) {
  std::array<std::vector<Complex>, 6> f;
  for (auto& v : f) v.resize(size);
  // The points a few dozen at a time, each batch's step matrices and rows kept small; the batches
  // shared among the threads, each writing its own points.
  constexpr size_t kPoints = 64;
  shareWork(threads, (size + kPoints - 1) / kPoints, [&](size_t batch) {
    std::array<StepMatrix, kPoints> at;
    std::array<std::array<Complex, 6>, kPoints> rows;
    const size_t first = batch * kPoints, points = std::min(kPoints, size - first);
    for (size_t p = 0; p < points; ++p) {
      const double angle = -2 * std::numbers::pi * static_cast<double>(first + p) / static_cast<double>(size);
      at[p] = stepFunction(c, jackpotSteps, std::polar(1.0, angle));
    }
    firstRowsOfPowers(at.data(), points, steps, rows.data());
    for (size_t p = 0; p < points; ++p) {
      const size_t k = first + p;
      // Shift by the window's first draw count, reduced exactly modulo the size.
      const uint64_t turn = (law.first % size) * k % size;
      const Complex shift = std::polar(1.0, 2 * std::numbers::pi * static_cast<double>(turn) / static_cast<double>(size));
      for (size_t i = 0; i < 6; ++i) f[i][k] = rows[p][i] * shift;
    }
  });
  double peak = 0, edge = 0;
  for (size_t mode = 0; mode < kModes; ++mode) {
    inverseTransformPair(f[2 * mode], f[2 * mode + 1], law.p[mode], law.pc[mode]);
    for (size_t j = 0; j < size; ++j) {
      peak = std::max(peak, law.p[mode][j]);
      if (j >= size - size / 32) edge = std::max(edge, std::abs(law.p[mode][j]));
    }
  }
  // The powers' rounding leaves up to about 1e-11 of the peak in every cell; a window placed 12
  // standard deviations out holds far less than this at its edge unless it was placed wrong.
  return edge <= 1e-8 * peak;
}

StopLaw stopLaw(const DrawChances& c, const OwnLimit& limit, unsigned threads) {
  const bool jackpotSteps = limit.jackpots > 0;
  const uint64_t steps = jackpotSteps ? limit.jackpots : limit.spins;
  const Window w = windowOf(c, jackpotSteps, static_cast<double>(steps));
  StopLaw law;
  const uint64_t fewest = jackpotSteps ? 2 * steps : steps;  // every spin takes a draw, a jackpot two
  const double low = w.centre - w.spread - 64;
  law.first = low > static_cast<double>(fewest) ? static_cast<uint64_t>(low) : fewest;
  size_t size = 64;
  while (static_cast<double>(size) < w.centre + w.spread + 64 - static_cast<double>(law.first)) size *= 2;
  for (int widened = 0;; ++widened) {
    if (fillStopLaw(c, jackpotSteps, steps, size, law, threads) || widened == 8) return law;
    size *= 2;  // also lower the window's start, when it was above the fewest draws
    law.first = law.first > fewest + size / 4 ? law.first - size / 4 : fewest;
  }
}

// The correction of a budget `first + y` draws: the figures of the spins that the unlimited run
// begins after the run's own end, sum over j < y and s of P(first + j, s) A_s(y - j). Each A_s is
// a straight line from its settled draw on, and a short residual before it: the line's part is a
// sum of prefix sums of P and of j P, the residual's a convolution as long as the window and the
// residual together.
class AfterTheEnd {
 public:
  AfterTheEnd(const StopLaw& law, const std::array<UnlimitedRun, kModes>& from, unsigned threads)
      : law_(law), from_(from) {
    for (size_t mode = 0; mode < kModes; ++mode) {
      double p = 0, jp = 0, pc = 0;
      for (size_t j = 0; j < law.size(); ++j) {
        p += law.p[mode][j], jp += static_cast<double>(j) * law.p[mode][j], pc += law.pc[mode][j];
        prefix_[mode].push_back({p, jp, pc});
      }
      reach_ = std::max<uint64_t>(reach_, from[mode].settled);
    }
    reach_ += law.size();
    residual_ = residuals(threads);
  }

  std::array<double, kTotal + 1> at(uint64_t y) const {
    std::array<double, kTotal + 1> cut{};
    if (y == 0) return cut;
    for (size_t mode = 0; mode < kModes; ++mode) {
      const UnlimitedRun& run = from_[mode];
      const Prefix& sums = prefix_[mode][std::min<uint64_t>(y - 1, law_.size() - 1)];
      for (size_t f = kSpins; f <= kTotal; ++f)
        cut[f] += (lineStart(run, f) + run.rate[f] * static_cast<double>(y)) * sums.p - run.rate[f] * sums.jp;
      cut[kTotal] += lineStart(run, kOwnFinish) * sums.pc;
    }
    if (y < reach_)
      for (size_t f = kSpins; f <= kTotal; ++f) cut[f] += residual_[f][y];
    return cut;
  }

 private:
  struct Prefix {
    double p = 0, jp = 0, pc = 0;  // sums of P(j), j P(j) and E[C 1](j) over the window up to j
  };

  // The line's value at 0: A_s(x) = lineStart + rate x from the settled draw on.
  static double lineStart(const UnlimitedRun& run, size_t f) {
    return run.sums[run.settled][f] - static_cast<double>(run.settled) * run.rate[f];
  }

  // A_s less its line, at 1 to its settled draw (0 past it, and at 0 by the sum's own bounds).
  static std::vector<double> residualOf(const UnlimitedRun& run, size_t f, size_t size) {
    std::vector<double> r(size);
    for (uint64_t x = 1; x < run.settled; ++x)
      r[x] = run.sums[x][f] - (lineStart(run, f) + run.rate[f] * static_cast<double>(x));
    return r;
  }

  using Spectrum = std::vector<Complex>;
  using Spectra = std::array<Spectrum, kTotal + 1>;

  // One mode's terms of the residuals' transforms: P's transform times each residual's.
  Spectra modeTerms(size_t mode, size_t size) const {
    std::vector<double> p(size), pc(size);
    std::copy(law_.p[mode].begin(), law_.p[mode].end(), p.begin());
    std::copy(law_.pc[mode].begin(), law_.pc[mode].end(), pc.begin());
    Spectrum pHat, pcHat, spins, jackpots, finished, total, own, unused;
    fourierTransformPair(p, pc, pHat, pcHat);
    const UnlimitedRun& run = from_[mode];
    fourierTransformPair(residualOf(run, kSpins, size), residualOf(run, kJackpots, size), spins, jackpots);
    fourierTransformPair(residualOf(run, kFinished, size), residualOf(run, kTotal, size), finished, total);
    fourierTransformPair(residualOf(run, kOwnFinish, size), std::vector<double>(size), own, unused);
    Spectra terms;
    for (Spectrum& t : terms) t.resize(size);
    for (size_t k = 0; k < size; ++k) {
      terms[kSpins][k] = pHat[k] * spins[k];
      terms[kJackpots][k] = pHat[k] * jackpots[k];
      terms[kFinished][k] = pHat[k] * finished[k];
      terms[kTotal][k] = pHat[k] * total[k] + pcHat[k] * own[k];
    }
    return terms;
  }

  // The modes' terms found on the threads, then added up in the modes' order.
  std::array<std::vector<double>, kTotal + 1> residuals(unsigned threads) const {
    size_t size = 1;
    while (size < reach_ + 1) size *= 2;
    std::array<Spectra, kModes> terms;
    shareWork(threads, kModes, [&](size_t mode) { terms[mode] = modeTerms(mode, size); });
    Spectra out;
    for (auto& v : out) v.assign(size, 0);
    for (size_t mode = 0; mode < kModes; ++mode)
      for (size_t f = kSpins; f <= kTotal; ++f)
        for (size_t k = 0; k < size; ++k) out[f][k] += terms[mode][f][k];
    std::array<std::vector<double>, kTotal + 1> real;
    inverseTransformPair(out[kSpins], out[kJackpots], real[kSpins], real[kJackpots]);
    inverseTransformPair(out[kFinished], out[kTotal], real[kFinished], real[kTotal]);
    return real;
  }

  const StopLaw& law_;
  const std::array<UnlimitedRun, kModes>& from_;
  std::array<std::vector<Prefix>, kModes> prefix_;
  uint64_t reach_ = 0;  // past first + reach_ - 1 every residual is 0
  std::array<std::vector<double>, kTotal + 1> residual_;
};

PieceMeans meansOf(const Figures& f) { return {f[kSpins], f[kJackpots], f[kFinished], f[kTotal]}; }

}  // namespace

std::vector<PieceMeans> pieceMeans(const DrawChances& chances, const OwnLimit& limit,
                                   const std::vector<uint64_t>& budgets, unsigned threads) {
  uint64_t longest = 1;
  for (uint64_t b : budgets) longest = std::max(longest, b);
  std::array<UnlimitedRun, kModes> from;
  from[kBaseMode] = unlimitedRun(chances, kBaseMode, longest);
  std::vector<PieceMeans> means(budgets.size());
  for (size_t i = 0; i < budgets.size(); ++i) {
    Figures f{};
    for (size_t figure = kSpins; figure <= kTotal; ++figure) f[figure] = from[kBaseMode].at(budgets[i], figure);
    means[i] = meansOf(f);
  }
  // A budget within the fewest draws of a whole run cuts every run before its end.
  const uint64_t fewest = limit.jackpots > 0 ? 2 * limit.jackpots : limit.spins;
  if (longest <= fewest) return means;

  const StopLaw law = stopLaw(chances, limit, threads);
  from[kTwoLeft] = unlimitedRun(chances, kTwoLeft, longest);
  from[kOneLeft] = unlimitedRun(chances, kOneLeft, longest);
  const AfterTheEnd after(law, from, threads);
  for (size_t i = 0; i < budgets.size(); ++i) {
    const uint64_t budget = budgets[i];
    if (budget <= law.first) continue;
    means[i].whole = budget >= law.first + law.size();
    const std::array<double, kTotal + 1> cut = after.at(budget - law.first);
    means[i].spins -= cut[kSpins];
    means[i].jackpots -= cut[kJackpots];
    means[i].chainsFinished -= cut[kFinished];
    means[i].chainTotal -= cut[kTotal];
  }
  return means;
}

namespace {

// The runs at `here`, with n spins begun (or n jackpots won), one draw on into `next`; the
// figures of the spins they begin go to d.
void drawOnFrom(const Places& here, size_t n, bool byJackpots, const DrawChances& chances, std::vector<Places>& next,
                Figures& d) {
  addSpinStarts(here, chances, d);
  for (size_t m = 0; m < kModes; ++m) {
    const double w = winIn(chances, m), keep = chances.spinReject, accept = 1 - keep;
    for (size_t phase : {kBefore, kWithin}) {
      const size_t spins = !byJackpots && phase == kBefore ? n + 1 : n;  // a spin begins
      const size_t won = byJackpots ? n + 1 : spins;
      next[spins][m][kWithin].add(keep, here[m][phase]);
      next[spins][m][kBefore].add(accept * (1 - w), here[m][phase]);
      next[won][m][kLottery].add(accept * w, here[m][phase]);
    }
    next[n][m][kLottery].add(chances.lotteryReject, here[m][kLottery]);
    score(m, 1 - chances.lotteryReject, here[m][kLottery], chances, next[n]);
  }
}

// Every run's places one draw on; the runs that reach their limit are let go.
std::vector<Places> drawOn(const std::vector<Places>& at, size_t cap, bool byJackpots, const DrawChances& chances,
                           Figures& d) {
  std::vector<Places> next(cap + 1);
  for (size_t n = 0; n < cap; ++n) drawOnFrom(at[n], n, byJackpots, chances, next, d);
  next[cap] = Places{};
  return next;
}

}  // namespace

std::vector<PieceMeans> pieceMeansStepByStep(const DrawChances& chances, const OwnLimit& limit,
                                             const std::vector<uint64_t>& budgets) {
  const bool byJackpots = limit.jackpots > 0;
  const size_t cap = static_cast<size_t>(byJackpots ? limit.jackpots : limit.spins);
  uint64_t longest = 0;
  for (uint64_t b : budgets) longest = std::max(longest, b);
  // at[n]: the places of the runs with n spins begun (or n jackpots won) so far. A spin's
  // figures are counted as it begins, so a run that reaches its limit can be let go at once.
  std::vector<Places> at(cap + 1);
  at[0][kBaseMode][kBefore].p = 1;
  std::vector<Figures> sums{Figures{}};
  for (uint64_t draw = 0; draw < longest; ++draw) {
    Figures d{};
    at = drawOn(at, cap, byJackpots, chances, d);
    Figures sum = sums.back();
    for (size_t f = 0; f < kFigures; ++f) sum[f] += d[f];
    sums.push_back(sum);
  }
  std::vector<PieceMeans> means;
  for (uint64_t b : budgets) means.push_back(meansOf(sums[b]));
  return means;
}

}  // namespace study
