// A whole period shared among threads at waypoints against one thread playing it as one run: the
// same figures, dry spells and chains, for odds where chains run across the stretches' ends.
#include "study/play/study_runner.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace study;

void expectSameLaw(const LawFit& a, const LawFit& b) {
  EXPECT_EQ(a.observed, b.observed);
  EXPECT_EQ(a.cutAt, b.cutAt);
  EXPECT_EQ(a.atRisk, b.atRisk);
  EXPECT_EQ(a.longest, b.longest);
}

// At 1/4 with factor 4 every raised spin wins and chains are long, at 1/391 they are the
// machine's.
const std::vector<Setting> kSettings{{391, 7}, {4, 4}, {30, 2}};

// A short "period" from seed 12345, so that the tests are quick, on three threads.
Request shortPeriod(Generator generator) {
  Request request;
  request.seeds = {12345};
  request.threads = 3;
  request.limit.period = true;
  request.generator = generator;
  return request;
}

// An ideal stream plays the reference loop whatever the engine.
PlaySetup shortPeriodSetup(uint64_t draws) { return PlaySetup{bestSpinEngine(), nullptr, draws}; }

TEST(StudyRunner, APeriodSharedAtWaypointsIsTheRunOfOneThread) {
  // One setting at a time is shared among the threads at waypoints; all three at once go a
  // setting to a thread.
  const uint64_t draws = 20000000;
  const std::vector<Setting>& settings = kSettings;
  const Request request = shortPeriod(Generator::Machine);
  const PlaySetup setup = shortPeriodSetup(draws);
  StudyRunner runner(request, setup);
  StudyProgress progress;
  std::atomic<bool> stop{false};
  std::vector<StudyResult> together;
  std::vector<RunFigures> togetherRuns;
  ASSERT_TRUE(runner.runPeriods(settings, together, togetherRuns, progress, stop));
  for (size_t k = 0; k < settings.size(); ++k) {
    auto [odds, factor] = settings[k];
    SCOPED_TRACE("1/" + std::to_string(odds) + " factor " + std::to_string(factor));
    std::vector<StudyResult> shared;
    std::vector<RunFigures> sharedRuns;
    ASSERT_TRUE(runner.runPeriods({{odds, factor}}, shared, sharedRuns, progress, stop));
    EXPECT_EQ(sharedRuns[0].piece.zeroDraws, togetherRuns[k].piece.zeroDraws);
    expectSameLaw(shared[0].dry[kBase], together[k].dry[kBase]);
    expectSameLaw(shared[0].chainLength, together[k].chainLength);

    auto counters = std::make_unique<RunCounters>(), scratch = std::make_unique<RunCounters>();
    PieceHistograms histograms;
    RunFigures one;
    ASSERT_TRUE(playRun(RunPlay{setup.engine, draws, true, counters.get(), scratch.get()},
                        runSettings({odds, factor}, RunLimit{0, 0, true}), 12345, histograms, one, stop));
    const RunFigures& s = sharedRuns[0];
    for (auto [a, b] : {std::pair{&s.played, &one.played}, std::pair{&s.piece.counts, &one.piece.counts}}) {
      EXPECT_EQ(a->spins, b->spins);
      EXPECT_EQ(a->jackpots, b->jackpots);
      EXPECT_EQ(a->variations, b->variations);
      EXPECT_EQ(a->chainsBegun, b->chainsBegun);
      EXPECT_EQ(a->chainsFinished, b->chainsFinished);
      EXPECT_EQ(a->chainTotal, b->chainTotal);
      EXPECT_EQ(a->draws, b->draws);
    }
    EXPECT_EQ(s.maxChain, one.maxChain);
    EXPECT_EQ(s.longestDry, one.longestDry);
    StudyResult alone = analyse({odds, factor}, RunLimit{0, 0, true}, {one}, histograms);
    expectSameLaw(shared[0].chainLength, alone.chainLength);
    expectSameLaw(shared[0].dry[kBase], alone.dry[kBase]);
    expectSameLaw(shared[0].dry[kRaised], alone.dry[kRaised]);
  }
}

bool noMemoryForBlocks(FaultPoint point) { return point == FaultPoint::BlocksMemory; }

// A map that plays an odds at many factors plays them with the odds' base blocks made once
// (where the engine has them), or without them where there is no memory for them: each setting
// as its run played without them.
TEST(StudyRunner, AMapOfManyFactorsPlaysAsEachRunWithoutTheBaseBlocks) {
  const uint64_t draws = 20000000;
  Request request = shortPeriod(Generator::Machine);
  request.odds = {300, 997};
  request.factors = {1, 3, 7, 20};
  const std::vector<Setting> settings = settingsOf(request);
  for (FaultHook faults : {FaultHook{nullptr}, &noMemoryForBlocks}) {
    SCOPED_TRACE(faults == nullptr ? "with the blocks" : "no memory for the blocks");
    const PlaySetup setup{bestSpinEngine(), faults, draws};
    StudyRunner runner(request, setup);
    StudyProgress progress;
    std::atomic<bool> stop{false};
    std::vector<StudyResult> results;
    std::vector<RunFigures> runs;
    ASSERT_TRUE(runner.runPeriods(settings, results, runs, progress, stop));
    for (size_t k = 0; k < settings.size(); ++k) {
      SCOPED_TRACE("1/" + std::to_string(settings[k].odds) + " factor " + std::to_string(settings[k].factor));
      auto counters = std::make_unique<RunCounters>(), scratch = std::make_unique<RunCounters>();
      PieceHistograms histograms;
      RunFigures one;
      ASSERT_TRUE(playRun(RunPlay{setup.engine, draws, true, counters.get(), scratch.get()},
                          runSettings(settings[k], RunLimit{0, 0, true}), 12345, histograms, one, stop));
      EXPECT_EQ(runs[k].played.spins, one.played.spins);
      EXPECT_EQ(runs[k].played.jackpots, one.played.jackpots);
      EXPECT_EQ(runs[k].played.variations, one.played.variations);
      EXPECT_EQ(runs[k].played.chainTotal, one.played.chainTotal);
      EXPECT_EQ(runs[k].longestDry, one.longestDry);
      StudyResult alone = analyse(settings[k], RunLimit{0, 0, true}, {one}, histograms);
      for (size_t mode : {kBase, kRaised}) expectSameLaw(results[k].dry[mode], alone.dry[mode]);
      expectSameLaw(results[k].chainLength, alone.chainLength);
    }
  }
}

TEST(StudyRunner, AnIdealPeriodIsOneStreamCutAtThePeriodsDraws) {
  // The ideal generator has no waypoints: each setting's period is one stream on one thread,
  // alone or beside others, and it ends with the last spin that starts within its draws.
  const uint64_t draws = 5000000;
  const std::vector<Setting>& settings = kSettings;
  const Request ideal = shortPeriod(Generator::Ideal), machineRequest = shortPeriod(Generator::Machine);
  StudyRunner runner(ideal, shortPeriodSetup(draws));
  StudyProgress progress;
  std::atomic<bool> stop{false};
  std::vector<StudyResult> together;
  std::vector<RunFigures> togetherRuns;
  ASSERT_TRUE(runner.runPeriods(settings, together, togetherRuns, progress, stop));
  std::vector<StudyResult> machine;
  std::vector<RunFigures> machineRuns;
  ASSERT_TRUE(StudyRunner(machineRequest, shortPeriodSetup(draws)).runPeriods(settings, machine, machineRuns, progress, stop));
  for (size_t k = 0; k < settings.size(); ++k) {
    auto [odds, factor] = settings[k];
    SCOPED_TRACE("1/" + std::to_string(odds) + " factor " + std::to_string(factor));
    std::vector<StudyResult> alone;
    std::vector<RunFigures> aloneRuns;
    ASSERT_TRUE(runner.runPeriods({{odds, factor}}, alone, aloneRuns, progress, stop));
    const RunFigures& run = aloneRuns[0];
    EXPECT_EQ(run.played.jackpots, togetherRuns[k].played.jackpots);
    EXPECT_EQ(run.played.draws, togetherRuns[k].played.draws);
    expectSameLaw(alone[0].dry[kBase], together[k].dry[kBase]);
    expectSameLaw(alone[0].chainLength, together[k].chainLength);
    // The run is its piece: the spins that start within the draws, the last one's lottery past them.
    EXPECT_FALSE(run.piece.cut);
    EXPECT_EQ(run.piece.counts.spins, run.played.spins);
    EXPECT_EQ(run.piece.counts.draws, run.played.draws);
    EXPECT_GE(run.played.draws, draws);
    EXPECT_LE(run.played.draws, draws + 2);
    EXPECT_EQ(run.piece.zeroDraws, 0u);
    EXPECT_EQ(alone[0].generator, Generator::Ideal);
    EXPECT_EQ(alone[0].dry[kBase].chance, alone[0].dry[kBase].machineChance);
    EXPECT_NE(run.played.jackpots, machineRuns[k].played.jackpots);
    EXPECT_EQ(machine[k].generator, Generator::Machine);
  }
}

}  // namespace
