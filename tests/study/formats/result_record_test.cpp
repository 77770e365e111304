// A result read back from its record is the result that was written: the same record again, the
// same texts from every writer, every double's bits and every optional field's presence; and a
// record cut short, run on, or written another way is no record.
#include "study/formats/result_record.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "study/formats/writers.h"

namespace {

using study::StudyResult;

// A study analysed from a few runs' pieces, with cut pieces, tests that fail and some that could
// not be made, and a night's balance.
StudyResult analysedStudy(std::vector<study::RunFigures>& runs) {
  study::PieceHistograms tally;
  for (uint64_t length : {1, 3, 3, 7, 12, 40, 65536, 70000}) tally.dry[study::kBase].end(length);
  tally.dry[study::kBase].cut(5);
  tally.dry[study::kRaised].end(2);
  tally.chains.end(3);
  tally.chains.cut(300);
  for (uint64_t seed = 0; seed < 3; ++seed) {
    study::RunFigures run;
    run.played = {1000 + seed, 9, 3, 1, 1, 3 + seed, 1200};
    run.maxChain = 3 + seed;
    run.longestDry = 70000;
    run.piece = {run.played, seed == 1, seed, 1100};
    runs.push_back(run);
  }
  const study::RunLimit limit{1000, 0, false};
  StudyResult result = study::analyse({20, 3}, limit, runs, tally);
  result.balance = study::nightBalance(study::BalanceAsked{300, 200, 18.5, 4}, 20, 3, limit, runs,
                                       result.spinsPerJackpot.longRun);
  return result;
}

std::string everyText(const StudyResult& result, const study::RunLimit& limit) {
  return study::textStudy(result, limit) + study::jsonStudy(result, true, true) + study::csvStudy(result, nullptr);
}

TEST(ResultRecord, AnAnalysedStudyReadsBackAsItWasWritten) {
  std::vector<study::RunFigures> runs;
  const StudyResult result = analysedStudy(runs);
  const study::RunLimit limit{1000, 0, false};
  for (bool withRuns : {false, true}) {
    SCOPED_TRACE(withRuns ? "with runs" : "without runs");
    const std::string record = study::resultRecord(result, withRuns ? &runs : nullptr);
    auto read = study::readResultRecord(record);
    ASSERT_TRUE(read);
    EXPECT_EQ(study::resultRecord(read->result, read->runs ? &*read->runs : nullptr), record);
    EXPECT_EQ(everyText(read->result, limit), everyText(result, limit));
    ASSERT_EQ(read->runs.has_value(), withRuns);
    if (withRuns) {
      EXPECT_EQ(study::runsRows(20, 3, {0, 1, 2}, *read->runs), study::runsRows(20, 3, {0, 1, 2}, runs));
    }
  }
}

TEST(ResultRecord, EveryDoubleKeepsItsBitsAndEveryOptionalItsPresence) {
  const double nanWithPayload = std::bit_cast<double>(uint64_t{0x7ff8000000012345});
  const double doubles[] = {-0.0,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            nanWithPayload,
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::max(),
                            0.1};
  for (double value : doubles) {
    SCOPED_TRACE(std::bit_cast<uint64_t>(value));
    StudyResult result;
    result.setting = {999, -32767};  // signed fields keep their sign
    result.spinsPerJackpot.observed = value;
    result.spinsPerJackpot.whyNone = "no chain can finish";
    result.lotteryShare = study::ZTest{value, {0, -std::numeric_limits<double>::infinity()}, "refuted"};
    result.dry[1].tests.scan = study::ResidualScan{304, value, {value, value}, {1, 0}, 7, std::nullopt};
    result.dry[1].expected = {value, 1.5};
    result.jackpotsPerRunDeviation = value;
    auto read = study::readResultRecord(study::resultRecord(result, nullptr));
    ASSERT_TRUE(read);
    const StudyResult& r = read->result;
    EXPECT_EQ(r.setting, (study::Setting{999, -32767}));
    EXPECT_EQ(r.spinsPerJackpot.whyNone, "no chain can finish");
    for (double got : {*r.spinsPerJackpot.observed, r.lotteryShare->z, r.dry[1].tests.scan->z,
                       r.dry[1].tests.scan->p.log10, r.dry[1].expected[0], *r.jackpotsPerRunDeviation})
      EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(value));
    EXPECT_EQ(r.lotteryShare->p.log10, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(r.lotteryShare->refuted, "refuted");
    EXPECT_FALSE(r.dry[1].tests.scan->refuted);
    EXPECT_FALSE(r.spinsPerJackpot.expected);
    EXPECT_FALSE(r.meanChainLength.observed);
    EXPECT_FALSE(r.balance);
    EXPECT_FALSE(r.chainLength.tests.scan);
    EXPECT_FALSE(read->runs);
  }
}

TEST(ResultRecord, BytesCutShortRunOnOrWrittenAnotherWayAreNoRecord) {
  std::vector<study::RunFigures> runs;
  const std::string record = study::resultRecord(analysedStudy(runs), &runs);
  for (size_t length = 0; length < record.size(); length += 1 + length / 64)
    EXPECT_FALSE(study::readResultRecord(std::string_view(record).substr(0, length))) << length;
  EXPECT_FALSE(study::readResultRecord(record + '\0'));
  // The odds written as 2 bytes where 1 does, and out of an int's range.
  StudyResult small;
  small.setting.odds = 4;
  const std::string plain = study::resultRecord(small, nullptr);
  ASSERT_EQ(plain[0], '\x08');  // zigzagged
  EXPECT_TRUE(study::readResultRecord(plain));
  EXPECT_FALSE(study::readResultRecord(std::string("\x88\x00", 2) + plain.substr(1)));
  EXPECT_FALSE(study::readResultRecord("\x80\x80\x80\x80\x80\x01" + plain.substr(1)));
}

// Every field of a result must be in its record (result_record.cpp's fields), or a resumed map
// would lose it: these sizes, those of the 64-bit ABI of g++ and clang++ with libstdc++, change
// when a field is added, and this test then asks for the record to be looked at again.
TEST(ResultRecord, KnowsEveryFieldOfTheResult) {
#if defined(__GLIBCXX__) && UINTPTR_MAX == UINT64_MAX
  EXPECT_EQ(sizeof(StudyResult), 2528u) << "a field of StudyResult (or of a part of it) changed: record it";
  EXPECT_EQ(sizeof(study::Survival), 24u) << "a field of Survival changed: record it";
  EXPECT_EQ(sizeof(study::RunFigures), 152u) << "a field of RunFigures changed: record it";
#else
  GTEST_SKIP() << "the sizes are known for libstdc++ on 64 bits";
#endif
}

}  // namespace
