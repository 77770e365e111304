// The cost of the whole atlas, every odds from 4 to 999 at every factor from 1 to 32, each over
// the whole period, estimated from a log-spaced sample of its settings: each sampled setting's
// period is played and analysed on this one thread (start it with taskset), and weighted by the
// settings it stands for, those whose odds and factor lie nearer to it than to its neighbours on
// a log scale. Beside each, the engine's quiet play of the same draws, reporting no jackpot.
//
//   atlas_cost [ODDS_POINTS [FACTOR_POINTS [DRAWS]]]   (defaults 12, 4, the whole period)
//
// DRAWS shortens every period, for a quick look: the estimate then stands for periods that long.
// The runner plays the settings as the atlas's own map, so that an odds whose base blocks pay
// (engine/base_blocks.h) plays with them; making them is timed apart, once an odds, and counted
// once for each odds the sampled one stands for.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/base_blocks.h"
#include "engine/draw_count.h"
#include "engine/engine.h"
#include "study/play/cycle_map.h"
#include "study/play/run_play.h"
#include "study/play/study_runner.h"

namespace {

// `points` integers from `low` to `high`, spaced evenly on a log scale, each with the number of
// integers of the range that lie nearer to it than to its neighbours (by their logarithms).
struct Sample {
  int value;
  int weight;
};
std::vector<Sample> logSpaced(int low, int high, int points) {
  std::vector<int> values;
  for (int i = 0; i < points; ++i) {
    double t = points == 1 ? 0 : static_cast<double>(i) / (points - 1);
    int v = static_cast<int>(std::lround(low * std::pow(static_cast<double>(high) / low, t)));
    if (values.empty() || v > values.back()) values.push_back(v);
  }
  std::vector<Sample> sample;
  for (size_t i = 0; i < values.size(); ++i) {
    // The range's integers from the midpoint with the one before to the midpoint with the next.
    auto midpoint = [&](size_t a) { return std::sqrt(static_cast<double>(values[a]) * values[a + 1]); };
    int from = i == 0 ? low : static_cast<int>(std::floor(midpoint(i - 1))) + 1;
    int to = i + 1 == values.size() ? high : static_cast<int>(std::floor(midpoint(i)));
    sample.push_back({values[i], to - from + 1});
  }
  return sample;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int oddsPoints = argc > 1 ? std::atoi(argv[1]) : 12;
  const int factorPoints = argc > 2 ? std::atoi(argv[2]) : 4;
  const uint64_t draws = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0;
  if (oddsPoints < 1 || factorPoints < 1) {
    std::fprintf(stderr, "usage: atlas_cost [ODDS_POINTS [FACTOR_POINTS [DRAWS]]]\n");
    return 2;
  }
  study::Request request;
  request.seeds = {0};
  request.threads = 1;
  request.limit.period = true;
  request.odds.clear(), request.factors.clear();
  for (int odds = 4; odds <= 999; ++odds) request.odds.push_back(odds);
  for (int factor = 1; factor <= 32; ++factor) request.factors.push_back(factor);
  const study::PlaySetup setup{bestSpinEngine(), nullptr, draws};
  study::StudyRunner runner(request, setup);
  const uint64_t counted = draws > 0 ? draws : study::CycleMap().countedDraws({0})[0];
  auto scratch = std::make_unique<RunCounters>();
  std::atomic<bool> stop{false};
  double study = 0, quiet = 0, blocks = 0;  // seconds, weighted
  std::printf("%6s %6s %8s %10s %10s %7s\n", "odds", "factor", "weight", "study s", "quiet s", "ratio");
  for (Sample odds : logSpaced(4, 999, oddsPoints)) {
    if (BaseBlocks::pay(setup.engine, study::runSettings({odds.value, 1}, request.limit))) {
      auto start = std::chrono::steady_clock::now();
      BaseBlocks made(static_cast<int16_t>(odds.value));
      for (uint32_t part = 0; part < BaseBlocks::kParts; ++part) made.fill(setup.engine, part);
      double seconds = secondsSince(start);
      blocks += odds.weight * seconds;
      std::printf("%6d %6s %8d %10.3f   (the base blocks, once an odds)\n", odds.value, "-", odds.weight, seconds);
      // The runner makes its own on the first play at the odds, which is not timed.
      std::vector<study::StudyResult> results;
      std::vector<study::RunFigures> runs;
      study::StudyProgress progress;
      runner.runPeriods({{odds.value, 1}}, results, runs, progress, stop);
    }
    for (Sample factor : logSpaced(1, 32, factorPoints)) {
      auto start = std::chrono::steady_clock::now();
      std::vector<study::StudyResult> results;
      std::vector<study::RunFigures> runs;
      study::StudyProgress progress;
      runner.runPeriods({{odds.value, factor.value}}, results, runs, progress, stop);
      double played = secondsSince(start);
      start = std::chrono::steady_clock::now();
      RandomSource seeded;
      seeded.seed(0);
      RunSettings settings = study::runSettings({odds.value, factor.value}, study::RunLimit{0, 0, true});
      spinsWithinDraws(setup.engine, settings, startOf(seeded), counted, *scratch);
      double alone = secondsSince(start);
      int weight = odds.weight * factor.weight;
      study += weight * played;
      quiet += weight * alone;
      std::printf("%6d %6d %8d %10.3f %10.3f %7.2f\n", odds.value, factor.value, weight, played, alone, played / alone);
      std::fflush(stdout);
    }
  }
  study += blocks;
  std::printf("atlas of 996 x 32 settings: %.2f core-hours, %.1f minutes on 15 cores (the base blocks %.2f of them); "
              "%.2f times the engine's quiet play of the same draws (%.2f core-hours)\n",
              study / 3600, study / 60 / 15, blocks / 3600, study / quiet, quiet / 3600);
  return 0;
}
