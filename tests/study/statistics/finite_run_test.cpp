// The finite-run moments against figures worked out apart from them (scripts/check_finite_run.py:
// exact enumeration in fractions, distribution recursions, the long-run rates and a Monte-Carlo),
// and the linear extension against the recursion stepped all the way.
#include "study/statistics/finite_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

using namespace study;

// Prints the moments for the cases in DRAVO_FINITE_RUN_CASES ("spins 391 7 1000;jackpots 391 7
// 3;..."), one JSON line each, for the checking script; not a test.
TEST(FiniteRun, DISABLED_PrintCases) {
  const char* cases = std::getenv("DRAVO_FINITE_RUN_CASES");
  ASSERT_NE(cases, nullptr);
  std::istringstream list(cases);
  std::string item;
  while (std::getline(list, item, ';')) {
    std::istringstream fields(item);
    std::string kind;
    int odds = 0, factor = 0;
    uint64_t length = 0;
    fields >> kind >> odds >> factor >> length;
    FiniteRunModel model(odds, factor);
    RunMoments run;
    if (kind == "spins") {
      run = model.spins(length);
    } else if (kind == "stepped") {
      run = spinsStepByStep(odds, factor, length);
    } else {
      Exact<RunMoments> exact = model.jackpots(length);
      ASSERT_TRUE(exact.value) << exact.whyNone;
      run = *exact.value;
    }
    std::printf("{\"kind\": \"%s\", \"odds\": %d, \"factor\": %d, \"length\": %llu, \"settled\": %llu, ", kind.c_str(),
                odds, factor, static_cast<unsigned long long>(length),
                static_cast<unsigned long long>(kind == "jackpots" ? model.jackpotsSettled() : model.spinsSettled()));
    auto pair = [](const char* name, const Moments& m) { std::printf("\"%s\": [%.17g, %.17g], ", name, m.mean, m.variance); };
    pair("spins", run.spins);
    pair("jackpots", run.jackpots);
    pair("finished", run.chainsFinished);
    pair("total", run.chainTotal);
    std::printf("\"covariance\": %.17g, \"begun\": %.17g, \"atLeast\": [", run.finishedCovariance, run.chainsBegun);
    for (size_t i = 0; i < kChainTableLength; ++i) std::printf("%s%.17g", i ? ", " : "", run.chainsAtLeast[i]);
    std::printf("]}\n");
  }
}

enum Kind { kSpins, kJackpots };

// Figures from scripts/check_finite_run.py: runs up to 11 long by exact enumeration of the rules
// in fractions, longer ones by recursions over the whole law of each figure.
struct Case {
  Kind kind;
  int odds, factor;
  uint64_t length;
  Moments spins, jackpots, finished, total;
  double covariance, begun, atLeast5;
};
const Case kCases[] = {
    {kSpins, 4, 2, 9, {9.0, 0.0}, {2.7619423752168277, 2.6963502709087876}, {0.21689680793605998, 0.1759138887195174}, {0.7436415370884377, 2.191503700237218}, 0.6012081262855078, 0.5793525415943908, 0.025394457721288677},
    {kSpins, 5, 8, 7, {7.0, 0.0}, {2.1255021739369, 3.3928381623618034}, {0.21082893461362598, 0.17258402727069852}, {0.7718236122542296, 2.5037840225864945}, 0.6282979359898567, 0.406208152171925, 0.04233013260173754},
    {kSpins, 4, 0, 8, {8.0, 0.0}, {1.5044092597839327, 0.9079896519129186}, {0.0, 0.0}, {0.0, 0.0}, 0.0, 0.5014697532613109, 0.0},
    {kSpins, 7, 3, 10, {10.0, 0.0}, {1.876587776083039, 2.4731154052241613}, {0.13937695333091873, 0.12247806080134677}, {0.4750461686614869, 1.5022565330825544}, 0.41672759177025764, 0.4015210849385411, 0.015314525089827759},
    {kJackpots, 391, 7, 1, {391.0, 152490.0}, {1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, 0.0, 0.3333333333333333, 0.0},
    {kJackpots, 391, 7, 2, {670.2857142857143, 280131.55102040817}, {2.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, 0.0, 0.5555555555555556, 0.0},
    {kJackpots, 391, 7, 3, {875.0952380952381, 410620.92970521544}, {3.0, 0.0}, {0.14814814814814814, 0.1262002743484225}, {0.4444444444444444, 1.1358024691358024}, 0.3786008230452675, 0.7037037037037037, 0.0},
    {kJackpots, 4, 2, 11, {33.333333333333336, 95.95061728395062}, {11.0, 0.0}, {1.3333333333333333, 0.4773662551440329}, {5.495345673367316, 7.685035098012901}, 1.498514416463916, 1.8888888888888888, 0.411522633744856},
    {kSpins, 391, 7, 1000, {1000.0, 0.0}, {4.535757655983612, 11.7854287369611}, {0.5912288754793902, 0.4739222207626384}, {2.57709827930501, 10.591513116084013}, 1.9952797512947678, 0.7426142024027063, 0.2050536097931545},
    {kSpins, 999, 32767, 1000, {1000.0, 0.0}, {2.2455099796658438, 10.038448512871462}, {0.3320016450939959, 0.3310653409975738}, {1.5750707984505545, 9.365031413064955}, 1.5699890645915593, 0.3332513326721204, 0.13496370724201165},
    {kSpins, 391, 0, 1000, {1000.0, 0.0}, {1.7214408598228745, 1.2801625929699965}, {0.0, 0.0}, {0.0, 0.0}, 0.0, 0.5738136199409639, 0.0},
    // Past where the model settles (303 and 1151 spins, 156 jackpots): the linear extension.
    {kSpins, 4, 2, 1500, {1500.0, 0.0}, {518.8579881656805, 511.22464199432795}, {76.66272189348362, 32.94399122346006}, {363.5517751478972, 752.8676743052233}, 110.87119090133382, 77.0473372781038, 31.1417926802531},
    {kSpins, 20, 3, 2500, {2500.0, 0.0}, {198.09342560551752, 335.53636510574995}, {29.190311418676984, 16.023754504850608}, {138.1980968857885, 402.32174617753685}, 62.77124016712844, 29.484429065739583, 11.822632320900833},
    {kJackpots, 391, 7, 300, {61703.52380952379, 35871224.848072544}, {300.0, 0.0}, {44.1481481481479, 11.577503429355215}, {208.8425925925906, 157.097822359395}, 17.40980795610386, 44.70370370370356, 17.854595336076844},
};

// Relative agreement; what must be 0 (no chain can have finished yet) must be 0 exactly.
void expectClose(double got, double want, const std::string& what) {
  EXPECT_NEAR(got, want, 1e-11 * std::abs(want)) << what;
}

void expectSame(const RunMoments& got, const RunMoments& want, const std::string& label) {
  auto moments = [&](const Moments& a, const Moments& b, const char* name) {
    expectClose(a.mean, b.mean, label + " " + name + " mean");
    expectClose(a.variance, b.variance, label + " " + name + " variance");
  };
  moments(got.spins, want.spins, "spins");
  moments(got.jackpots, want.jackpots, "jackpots");
  moments(got.chainsFinished, want.chainsFinished, "chains finished");
  moments(got.chainTotal, want.chainTotal, "chain total");
  expectClose(got.finishedCovariance, want.finishedCovariance, label + " covariance");
  expectClose(got.chainsBegun, want.chainsBegun, label + " chains begun");
  // The chain law is settled to double precision on the scale of the chains finished.
  for (size_t length = 0; length < kChainTableLength; ++length)
    EXPECT_NEAR(got.chainsAtLeast[length], want.chainsAtLeast[length], 1e-11 * want.chainsFinished.mean)
        << label << " at least " << length;
}

TEST(FiniteRun, AgreesWithTheCheckedFigures) {
  for (const Case& c : kCases) {
    std::string label = std::to_string(c.length) + (c.kind == kSpins ? " spins at 1/" : " jackpots at 1/") +
                        std::to_string(c.odds) + " factor " + std::to_string(c.factor);
    FiniteRunModel model(c.odds, c.factor);
    RunMoments run = c.kind == kSpins ? model.spins(c.length) : *model.jackpots(c.length).value;
    RunMoments want;
    want.spins = c.spins;
    want.jackpots = c.jackpots;
    want.chainsFinished = c.finished;
    want.chainTotal = c.total;
    want.finishedCovariance = c.covariance;
    want.chainsBegun = c.begun;
    // Of the chain law only the chains at least 5 long are among the figures; every chain is at
    // least 3 long.
    for (size_t length = 0; length < kChainTableLength; ++length) want.chainsAtLeast[length] = run.chainsAtLeast[length];
    for (size_t length = 0; length <= 3; ++length) want.chainsAtLeast[length] = c.finished.mean;
    want.chainsAtLeast[5] = c.atLeast5;
    expectSame(run, want, label);
  }
}


TEST(FiniteRun, ExtensionAgreesWithTheRecursionSteppedThrough) {
  for (auto [odds, factor] : {std::pair{391, 7}, std::pair{4, 2}, std::pair{999, 32767}, std::pair{20, 3}, std::pair{999, 1}}) {
    FiniteRunModel model(odds, factor);
    uint64_t settled = model.spinsSettled();
    ASSERT_GT(settled, 3u);
    // Below the settling point a replay from a stored step, from it on the extension.
    for (uint64_t n : {settled / 3 + 1, settled - 1, settled, settled + 1, 2 * settled + 7}) {
      std::string label = std::to_string(n) + " spins at 1/" + std::to_string(odds) + " factor " + std::to_string(factor);
      expectSame(model.spins(n), spinsStepByStep(odds, factor, n), label);
    }
  }
}

// Factor 0: the closed form for the jackpots against the recursion with a raised mode that never
// wins, up to where the first variation jackpot has surely come (1 - (1 - 1/2997)^200000 = 1 to
// double precision at 1/999).
TEST(FiniteRun, NeverRaisedClosedFormAgreesWithTheRecursion) {
  for (int odds : {4, 391, 999}) {
    FiniteRunModel model(odds, 0);
    for (uint64_t n : {1, 2, 3, 10, 5000, 200000}) {
      std::string label = std::to_string(n) + " spins at 1/" + std::to_string(odds) + " factor 0";
      expectSame(model.spins(n), spinsStepByStep(odds, 0, n), label);
    }
    RunMoments longest = model.spins(uint64_t{1} << 32);
    EXPECT_DOUBLE_EQ(longest.jackpots.mean, 3.0);  // the first variation jackpot's rank: geometric, 1/3
    EXPECT_DOUBLE_EQ(longest.jackpots.variance, 6.0);
    EXPECT_DOUBLE_EQ(longest.chainsBegun, 1.0);
    EXPECT_EQ(longest.chainsFinished.mean, 0.0);
  }
}

TEST(FiniteRun, RunsAsTheStudyShowsThem) {
  FiniteRunModel model(391, 7);
  RunMoments thousand = model.spins(1000);
  EXPECT_NEAR(1000 / thousand.jackpots.mean, 220.47, 0.005);
  EXPECT_NEAR(*model.meanChainLength(thousand).value, 4.36, 0.005);
  // Long runs tend to the long-run rates: 391 (4/9 + 5/9 / 7) spins a jackpot, chains of 19/4.
  RunMoments longest = model.spins(uint64_t{1} << 32);
  EXPECT_NEAR(4294967296.0 / longest.jackpots.mean, 4301.0 / 21, 1e-4);
  EXPECT_NEAR(*model.meanChainLength(longest).value, 4.75, 1e-6);
  RunMoments jackpots = *model.jackpots(2147483647).value;
  EXPECT_NEAR(jackpots.spins.mean / 2147483647, 4301.0 / 21, 1e-6);
  EXPECT_NEAR(*model.meanChainLength(jackpots).value, 4.75, 1e-8);
  // Three jackpots finish a chain only as variation, other, other: 3 long.
  EXPECT_EQ(*model.meanChainLength(*model.jackpots(3).value).value, 3.0);
  EXPECT_EQ(*model.chainAtLeastShare(*model.jackpots(3).value, 4).value, 0.0);
}

TEST(FiniteRun, WhatHasNoValueSaysWhy) {
  FiniteRunModel model(391, 7);
  RunMoments two = model.spins(2);
  Exact<double> none = model.meanChainLength(two);
  EXPECT_FALSE(none.value);
  EXPECT_EQ(none.whyNone, "no chain can finish in fewer than 3 jackpots");
  EXPECT_FALSE(model.chainAtLeastShare(model.spins(1000), kChainTableLength).value);
  // Summed with a run where chains can finish, the ratio of the sums has a value.
  add(two, model.spins(1000));
  EXPECT_DOUBLE_EQ(*model.meanChainLength(two).value, *model.meanChainLength(model.spins(1000)).value);
  EXPECT_DOUBLE_EQ(two.spins.mean, 1002);

  FiniteRunModel never(391, 0);
  EXPECT_EQ(never.meanChainLength(never.spins(1000)).whyNone, "the raised mode never wins, so no chain can finish");
  Exact<RunMoments> jackpots = never.jackpots(10);
  EXPECT_FALSE(jackpots.value);
  EXPECT_EQ(jackpots.whyNone, "the raised mode never wins, so a run of jackpots may never end");
}

}  // namespace

namespace {

TEST(FiniteRun, AModelBoundedByItsLongestRunsAgreesUpToThem) {
  const study::WinChances chances{1.0 / 999, 1.0 / 999};
  const study::FiniteRunModel whole(999, 1, chances), bounded(999, 1, chances, study::LongestRuns{1000, 40});
  for (uint64_t n : {1u, 17u, 999u, 1000u}) {
    study::RunMoments a = whole.spins(n), b = bounded.spins(n);
    EXPECT_DOUBLE_EQ(a.jackpots.mean, b.jackpots.mean) << n;
    EXPECT_DOUBLE_EQ(a.jackpots.variance, b.jackpots.variance) << n;
    EXPECT_DOUBLE_EQ(a.chainTotal.variance, b.chainTotal.variance) << n;
  }
  EXPECT_DOUBLE_EQ(whole.jackpots(40).value->spins.variance, bounded.jackpots(40).value->spins.variance);
}

}  // namespace

namespace {

TEST(FiniteRun, ATotalOverLengthsIsTheSumOfEach) {
  const study::FiniteRunModel model(391, 7);
  std::vector<uint64_t> lengths{5, 20000, 1, 9000, 9000, 10, 4095, 4096, 4097, uint64_t{1} << 32};
  study::RunMoments sum;
  for (uint64_t n : lengths) add(sum, model.spins(n));
  study::RunMoments total = model.spinsTotal(lengths);
  EXPECT_NEAR(total.jackpots.mean, sum.jackpots.mean, 1e-9 * sum.jackpots.mean);
  EXPECT_NEAR(total.jackpots.variance, sum.jackpots.variance, 1e-9 * sum.jackpots.variance);
  EXPECT_NEAR(total.finishedCovariance, sum.finishedCovariance, 1e-9 * sum.finishedCovariance);
  EXPECT_NEAR(total.chainsAtLeast[10], sum.chainsAtLeast[10], 1e-9 * sum.chainsAtLeast[10]);
}

}  // namespace

namespace {

TEST(FiniteRun, TheRecursionKeepsTheBitsOfItsScalarSteps) {
  // Figures as the recursion gave them one double at a time, before it ran in vector lanes: the
  // lanes take the same steps, so the same bits come out, extended (2^32 spins at 1/999), replayed
  // from a stored step (1000 spins), and for a run of jackpots.
  struct Case {
    int odds, factor;
    uint64_t length;
    bool jackpots;
    double spread, finished, total, covariance, atLeast20;
  };
  const Case cases[] = {
      {999, 1, uint64_t{1} << 32, false, 0x1.0624cbf84068cp+22, 0x1.faa1786295fafp+17, 0x1.0927f6bd1364ep+22,
       0x1.4dd191a1c7849p+19, 0x1.1f4ff7415236p+9},
      {391, 7, 1000, false, 0x1.79223b7252c89p+3, 0x1.e54bdddc17d5ep-2, 0x1.52edacea1791bp+3, 0x1.fecaa75e2ea26p+0,
       0x1.f31ab0fee9cc2p-16},
      {4, 32767, 12345, false, 0x1.1b615a4f1d1b5p+13, 0x1.b369bbd5357cap+8, 0x1.6b672ad52041ap+13,
       0x1.bcbbd13a76eacp+10, 0x1.697662bcb3ff6p-1},
      {605, 10, 3000000, false, 0x1.f58598544ec3ap+14, 0x1.251bf8869c392p+10, 0x1.fd2bbc056d75dp+14,
       0x1.4c3f3a5267861p+12, 0x1.533165eb3fbd6p+0},
      {391, 7, 5000, true, 0x1.1cafeb47a7c39p+29, 0x1.80329161f9aep+7, 0x1.42a7b20a88f39p+11, 0x1.134c1d7f79275p+8,
       0x1.54d8409c9a99fp-1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.odds << " x" << c.factor << ", " << c.length);
    const study::FiniteRunModel model(c.odds, c.factor);
    const study::RunMoments run = c.jackpots ? *model.jackpots(c.length).value : model.spins(c.length);
    EXPECT_EQ(c.jackpots ? run.spins.variance : run.jackpots.variance, c.spread);
    EXPECT_EQ(run.chainsFinished.variance, c.finished);
    EXPECT_EQ(run.chainTotal.variance, c.total);
    EXPECT_EQ(run.finishedCovariance, c.covariance);
    EXPECT_EQ(run.chainsAtLeast[20], c.atLeast20);
  }
}

}  // namespace
