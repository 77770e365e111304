// A checkpoint's header tells apart the studies whose results differ, by what differs, and no
// others: threads, progress, the outputs and their format, and the way the settings were named
// may all change between a study and its resumption.
#include "study/formats/checkpoint_header.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/version.h"

namespace {

using study::StudyOptions;
using Words = std::vector<std::string>;

StudyOptions base() {
  StudyOptions options;
  options.odds = {391, 392};
  options.factors = {7};
  options.seeds = {0, 1, 2, 3, 10};
  return options;
}

TEST(CheckpointHeader, SaysWhatDefinesTheResults) {
  StudyOptions options = base();
  options.balance = study::BalanceAsked{300, 200, 18.5, 4};
  EXPECT_EQ(study::checkpointHeader(options, true),
            std::string("format 1\nversion ") + kDravoVersion +
                "\nsettings 391:7,392:7\nseeds 0-3,10\nrun 100000 spins\ngenerator machine\n"
                "balance 300:200 balls, rotation 18.5, 4 yen a ball\nruns kept\n");
  EXPECT_TRUE(study::headerKeepsRuns(study::checkpointHeader(options, true)));
  EXPECT_FALSE(study::headerKeepsRuns(study::checkpointHeader(options, false)));
}

TEST(CheckpointHeader, NamesEachPartThatDiffersAndNoOther) {
  const struct {
    const char* change;
    std::function<void(StudyOptions&)> apply;
    Words differences;
  } cases[] = {
      {"seeds", [](StudyOptions& o) { o.seeds.back() = 11; }, {"the seeds"}},
      {"settings' order", [](StudyOptions& o) { o.odds = {392, 391}; }, {"the settings"}},
      {"spins", [](StudyOptions& o) { o.spins = 100001; }, {"the run length"}},
      {"jackpots", [](StudyOptions& o) { o.jackpots = 100000; }, {"the run length"}},
      {"period", [](StudyOptions& o) { o.period = true; }, {"the run length"}},
      {"balance",
       [](StudyOptions& o) { o.balance = study::BalanceAsked{300, 300, 18.5, 4}; },
       {"the night's balance"}},
      {"generator and seeds",
       [](StudyOptions& o) {
         o.generator = study::Generator::Ideal;
         o.seeds.pop_back();
       },
       {"the seeds", "the generator"}},
      {"threads, format, outputs, progress",
       [](StudyOptions& o) {
         o.threads = 3;
         o.format = study::Format::Json;
         o.output = "out.json";
         o.runs = "runs.csv";
         o.report = "report.html";
         o.progress = study::ProgressMode::Never;
       },
       {}},
      {"the same settings as pairs", [](StudyOptions& o) { o.pairs = {{391, 7}, {392, 7}}; }, {}},
  };
  const std::string recorded = study::checkpointHeader(base(), false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    StudyOptions options = base();
    c.apply(options);
    EXPECT_EQ(study::headerDifferences(recorded, study::checkpointHeader(options, true)), c.differences);
  }
  // A rotation that prints alike at fewer digits is still another balance.
  StudyOptions near = base(), far = base();
  near.balance = study::BalanceAsked{300, 300, 18.5, 4};
  far.balance = study::BalanceAsked{300, 300, 18.500000000000004, 4};
  EXPECT_EQ(study::headerDifferences(study::checkpointHeader(near, false), study::checkpointHeader(far, false)),
            Words{"the night's balance"});
}

}  // namespace
