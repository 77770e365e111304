// A checkpoint's header tells apart the studies whose results differ, by what differs, and no
// others: threads, progress, the outputs and their format, and the way the settings were named
// may all change between a study and its resumption.
#include "study/formats/checkpoint_header.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/version.h"

namespace {

using study::Request;
using Words = std::vector<std::string>;

// The study that the cases below start from: two odds sharing one factor, no balance, and the run
// limit and generator left at their defaults. Its seeds hold a run and a lone number, which the
// header writes as 0-3,10.
Request base() {
  Request request;
  request.odds = {391, 392};
  request.factors = {7};
  request.seeds = {0, 1, 2, 3, 10};
  return request;
}

TEST(CheckpointHeader, SaysWhatDefinesTheResults) {
  Request request = base();
  request.balance = study::BalanceAsked{300, 200, 18.5, 4};
  EXPECT_EQ(study::checkpointHeader(request, true),
            std::string("format 1\nversion ") + kDravoVersion +
                "\nsettings 391:7,392:7\nseeds 0-3,10\nrun 100000 spins\ngenerator machine\n"
                "balance 300:200 balls, rotation 18.5, 4 yen a ball\nruns kept\n");
  // Whether the runs were kept is read back from the header's text alone, without the request.
  EXPECT_TRUE(study::headerKeepsRuns(study::checkpointHeader(request, true)));
  EXPECT_FALSE(study::headerKeepsRuns(study::checkpointHeader(request, false)));
}

TEST(CheckpointHeader, NamesEachPartThatDiffersAndNoOther) {
  const struct {
    const char* change;
    std::function<void(Request&)> apply;
    // The order counts, as vectors compare item by item: the case that changes both expects the
    // seeds before the generator. An empty list means the study may be resumed.
    Words differences;
  } cases[] = {
      {"seeds", [](Request& o) { o.seeds.back() = 11; }, {"other seeds"}},
      {"settings' order", [](Request& o) { o.odds = {392, 391}; }, {"other settings"}},
      {"spins", [](Request& o) { o.limit.spins = 100001; }, {"another run length"}},
      {"jackpots", [](Request& o) { o.limit.jackpots = 100000; }, {"another run length"}},
      {"period", [](Request& o) { o.limit.period = true; }, {"another run length"}},
      {"balance",
       [](Request& o) { o.balance = study::BalanceAsked{300, 300, 18.5, 4}; },
       {"another night's balance"}},
      {"generator and seeds",
       [](Request& o) {
         o.generator = study::Generator::Ideal;
         o.seeds.pop_back();
       },
       {"other seeds", "another generator"}},
      {"threads, format, outputs, progress",
       [](Request& o) {
         o.threads = 3;
         o.format = study::Format::Json;
         o.output = "out.json";
         o.runs = "runs.csv";
         o.report = "report.html";
         o.progress = study::ProgressMode::Never;
       },
       {}},
      {"the same settings as pairs", [](Request& o) { o.pairs = {{391, 7}, {392, 7}}; }, {}},
  };
  // Recorded without runs and compared below with headers that keep them, so each case also shows
  // that keeping runs is not reported as a difference.
  const std::string recorded = study::checkpointHeader(base(), false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    // A fresh request for each case, so that no change carries over into the next.
    Request request = base();
    c.apply(request);
    EXPECT_EQ(study::headerDifferences(recorded, study::checkpointHeader(request, true)), c.differences);
  }
  // A rotation that prints alike at fewer digits is still another balance.
  Request near = base(), far = base();
  // Both requests have a balance here, unlike the case above where the recorded header has none.
  // The two rotations are neighbouring doubles, so the header has to write 17 significant digits
  // to tell them apart; at 16 both would read 18.5.
  near.balance = study::BalanceAsked{300, 300, 18.5, 4};
  far.balance = study::BalanceAsked{300, 300, 18.500000000000004, 4};
  EXPECT_EQ(study::headerDifferences(study::checkpointHeader(near, false), study::checkpointHeader(far, false)),
            Words{"another night's balance"});
}

}  // namespace
