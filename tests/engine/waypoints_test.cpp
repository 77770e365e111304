// Waypoints and stretches against the run itself, played a jackpot at a time by the reference
// loop: every waypoint is one of the run's jackpots, with its state and raised odds, and a
// stretch's counts, totals and checkpoints, put in the run (stretch_counts.h), are what the run
// does between two of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/stretch_counts.h"
#include "engine/waypoints.h"

namespace {

// The run after each of its jackpots: the counters and the generator, by draws made.
struct Moment {
  RunCounters counters;
  uint32_t state;
};

struct PlayedRun {
  RunSettings settings;
  RandomSource start;
  std::map<uint64_t, std::unique_ptr<Moment>> afterJackpot;  // by position
};

PlayedRun playRun(const RunSettings& base, uint16_t seed, uint32_t jackpots) {
  PlayedRun run;
  run.settings = base;
  run.settings.spinLimit = -1;
  run.start.seed(seed);
  RandomSource random = run.start;
  auto counters = std::make_unique<RunCounters>();
  uint64_t position = 0;
  RunSettings step = run.settings;
  for (uint32_t jackpot = 1; jackpot <= jackpots; ++jackpot) {
    step.jackpotLimit = static_cast<int32_t>(jackpot);
    uint32_t before = random.state;
    playSpins(SpinEngine::Reference, step, random, *counters, RunReport{});
    position += stepsBetween(before, random.state);
    run.afterJackpot[position] = std::make_unique<Moment>(Moment{*counters, random.state});
  }
  return run;
}

std::vector<RunSettings> settingsTable() {
  std::vector<RunSettings> table;
  for (auto [denominator, multiplier] : {std::pair{391, 7}, {4, 7}, {999, 1}, {100, 100}, {8, 3}}) {
    RunSettings settings;
    settings.denominator = static_cast<int16_t>(denominator);
    settings.multiplier = static_cast<int16_t>(multiplier);
    settings.drawLimit = drawLimitOf(settings.denominator);
    table.push_back(settings);
  }
  return table;
}

TEST(WaypointsTest, WaypointsAreJackpotsOfTheRun) {
  for (const RunSettings& settings : settingsTable()) {
    PlayedRun run = playRun(settings, 5, 3000);
    uint64_t end = run.afterJackpot.rbegin()->first;
    int found = 0;
    for (uint64_t anchor = 1; anchor < end * 9 / 10; anchor += end / 37 + 1) {
      std::optional<Waypoint> waypoint = findWaypoint(settings, startOf(run.start), anchor, end / 10);
      if (!waypoint) continue;
      ++found;
      auto at = run.afterJackpot.find(waypoint->position);
      ASSERT_NE(at, run.afterJackpot.end()) << settings.denominator << " " << anchor;
      EXPECT_GT(waypoint->position, anchor);
      EXPECT_EQ(waypoint->state, at->second->state);
      EXPECT_EQ(waypoint->raisedLeft, at->second->counters.raisedLeft);
    }
    EXPECT_GT(found, 30) << settings.denominator;
  }
  // Raised odds that never win: the plays from the raised states never meet the others.
  RunSettings never;
  never.multiplier = 0;
  EXPECT_FALSE(findWaypoint(never, Waypoint{}, 1000, 100000));
}

// Stretches between waypoints, from every place in the table, compared with the run.
TEST(WaypointsTest, StretchesCountWhatTheRunDoesBetweenWaypoints) {
  auto scratch = std::make_unique<RunCounters>();
  auto added = std::make_unique<RunCounters>();
  for (const RunSettings& settings : settingsTable())
    for (SpinEngine engine : {SpinEngine::Reference, bestSpinEngine()}) {
      PlayedRun run = playRun(settings, 8, 4000);
      uint64_t end = run.afterJackpot.rbegin()->first;
      Waypoint from = startOf(run.start);
      const RunCounters* before = nullptr;  // the run at `from`; null: its start
      RunCounters zero;
      for (uint64_t anchor = end / 13; anchor < end * 9 / 10; anchor += end / 13) {
        std::optional<Waypoint> to = findWaypoint(settings, startOf(run.start), anchor, end / 13);
        if (!to || to->position <= from.position) continue;
        std::vector<Checkpoint> checkpoints;
        Stretch stretch = playStretch(engine, settings, from, *to, *scratch, 100, &checkpoints);
        const RunCounters& b = before != nullptr ? *before : zero;
        const RunCounters& a = run.afterJackpot.at(to->position)->counters;
        SCOPED_TRACE(std::to_string(settings.denominator) + "/" + std::to_string(settings.multiplier) + " to " +
                     std::to_string(to->position));
        const StretchCounts counts{b.spinCount, b.jackpotCount, b.chainLength};
        StretchCounts after = countsAfter(counts, stretch);
        EXPECT_EQ(after.spinCount, a.spinCount);
        EXPECT_EQ(after.jackpotCount, a.jackpotCount);
        EXPECT_EQ(after.chainLength, a.chainLength);
        // The limits met within it: its last spin or jackpot, not the one after.
        RunSettings limited = settings;
        for (auto [spins, jackpots, within] : {std::tuple{stretch.spins, 0u, true}, {stretch.spins + 1, 0u, false},
                                               {0u, 1u, true}, {0u, stretch.jackpots + 1, false}, {0u, 0u, false}}) {
          limited.spinLimit = spins == 0 ? -1 : b.spinCount + static_cast<int32_t>(spins);
          limited.jackpotLimit = b.jackpotCount + static_cast<int32_t>(jackpots);
          EXPECT_EQ(stopsWithin(limited, counts, stretch), within) << spins << " " << jackpots;
        }
        // The totals it adds, the carried chain counted with the length it came with.
        restoreScalars(*added, CounterScalars{});
        added->chainHistogram.fill(0);
        addStretch(*added, counts, stretch);
        EXPECT_EQ(added->variationCount, a.variationCount - b.variationCount);
        EXPECT_EQ(added->seriesCount, a.seriesCount - b.seriesCount);
        EXPECT_EQ(added->chainTotal, a.chainTotal - b.chainTotal);
        EXPECT_EQ(std::max(added->maxChain, b.maxChain), a.maxChain);
        for (size_t cell = 0; cell < kHistogramCells; ++cell)
          ASSERT_EQ(added->chainHistogram[cell], a.chainHistogram[cell] - b.chainHistogram[cell]) << cell;
        // Checkpoints after every 100th jackpot of the stretch, as the run stood there.
        ASSERT_EQ(checkpoints.size(), stretch.jackpots / 100);
        for (size_t i = 0; i < checkpoints.size(); ++i) {
          const Checkpoint& c = checkpoints[i];
          auto at = std::find_if(run.afterJackpot.begin(), run.afterJackpot.end(), [&](const auto& moment) {
            return static_cast<uint32_t>(moment.second->counters.jackpotCount - b.jackpotCount) == (i + 1) * 100;
          });
          ASSERT_NE(at, run.afterJackpot.end());
          const RunCounters& there = at->second->counters;
          EXPECT_EQ(&checkpointBefore(stretchStart(from), checkpoints, 100, (i + 1) * 100 + 1), &c);
          EXPECT_EQ(c.state, at->second->state);
          // A play resumed there stands as the run did.
          CounterScalars resumed = scalarsWithin(settings, counts, c);
          EXPECT_EQ(resumed.spinCount, there.spinCount);
          EXPECT_EQ(resumed.jackpotCount, there.jackpotCount);
          EXPECT_EQ(resumed.chainLength, there.chainLength);
          EXPECT_EQ(resumed.raisedLeft, there.raisedLeft);
          EXPECT_EQ(resumed.threshold, there.threshold);
        }
        for (int16_t cell : scratch->chainHistogram) ASSERT_EQ(cell, 0);  // left all zero
        from = *to;
        before = &a;
      }
    }
}

}  // namespace

TEST(WaypointsTest, SpinsPerJackpotWeighsTheModesByTheirDrySpells) {
  // The jackpot chain's states 0, 1, 2 (raised jackpots left) are visited 4/9, 2/9, 3/9 of the
  // time; base spells last d spins, raised ones d / min(m, d).
  EXPECT_NEAR(spinsPerJackpot(391, 7), 4301.0 / 21, 1e-12);
  for (auto [d, m] : {std::pair{4, 1}, std::pair{352, 10}, std::pair{999, 999}, std::pair{100, 37}})
    EXPECT_NEAR(spinsPerJackpot(d, m), d * (4.0 / 9) + (5.0 / 9) * d / m, 1e-9);
  EXPECT_NEAR(spinsPerJackpot(10, 20), 10 * 4.0 / 9 + 5.0 / 9, 1e-12);
  EXPECT_TRUE(std::isinf(spinsPerJackpot(391, 0)));
  EXPECT_TRUE(std::isinf(spinsPerJackpot(391, -3)));
}
