// The analysis after the play: the finite-run model's recursion, stepped until it settles, and
// the tests of one length law over a whole period's cells, the residual scan's adjusted p-value
// with them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "study/statistics/finite_run.h"
#include "study/statistics/law_tests.h"

namespace {

// The machine and the pieces' models of a period at odds 1/odds, factor `factor`: the spins'
// recursion until it settles, the jackpots' for one step.
void finiteRunModel(benchmark::State& state) {
  const int odds = static_cast<int>(state.range(0)), factor = static_cast<int>(state.range(1));
  const study::WinChances chances{1.0 / odds, std::min(1.0, factor / static_cast<double>(odds))};
  for (auto _ : state) {
    study::FiniteRunModel model(odds, factor, chances, study::LongestRuns{uint64_t{1} << 31, 1});
    benchmark::DoNotOptimize(model.spinsSettled());
  }
}
BENCHMARK(finiteRunModel)->Args({999, 1})->Args({605, 10})->Args({391, 7})->Unit(benchmark::kMillisecond);

// A period's base dry spells at odds 1/odds: every piece's length geometric, the counts at each
// length their expectation, a few of them one off, so that the least p-value is a modest one.
study::LawCells drySpells(int odds, double pieces) {
  const double h = 1.0 / odds;
  study::LawCells law{"dry spell", 1, {}};
  for (double atRisk = pieces, length = 0; atRisk > 0; ++length) {
    const double ended = std::min(atRisk, std::floor(h * atRisk + 0.5 + (static_cast<int>(length) % 7 == 0 ? 1 : 0)));
    law.cells.push_back({static_cast<uint64_t>(ended), h * atRisk, h * (1 - h) * atRisk});
    atRisk -= ended;
  }
  return law;
}

void lawTests(benchmark::State& state) {
  const study::LawCells law = drySpells(static_cast<int>(state.range(0)), 4.6e6);
  for (auto _ : state) benchmark::DoNotOptimize(study::testLaw(law, true).scan->adjusted.log10);
  state.counters["lengths"] = static_cast<double>(law.cells.size());
}
BENCHMARK(lawTests)->Arg(391)->Arg(999)->Unit(benchmark::kMillisecond);

}  // namespace
