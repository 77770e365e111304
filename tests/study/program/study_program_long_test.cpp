// All 65,536 seeds at a million spins each: the whole study, its figures against the laws and
// against dravo's own summaries, and the same bytes from two threads and from all; and runs of
// 2^32 spins.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "study_process.h"
#include "test_support.h"

namespace {

using study_test::runStudy;

std::vector<std::string> fields(const std::string& row) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(row);
  while (std::getline(in, part, ',')) parts.push_back(part);
  return parts;
}

TEST(StudyProgramLong, AllSeedsAtAMillionSpins) {
  TempDir dir;
  ProgramResult json = runStudy({"--spins", "1000000", "--format", "json", "--runs", "runs.csv", "--progress", "never"},
                                dir.path());
  ASSERT_EQ(json.status, 0) << json.err;
  nlohmann::json study = nlohmann::json::parse(json.out)["studies"][0];
  EXPECT_EQ(study["runs"], 65536);
  EXPECT_EQ(study["spins"], uint64_t{65536} * 1000000);
  EXPECT_NEAR(study["spins_per_jackpot"]["observed"].get<double>() / (4301.0 / 21), 1.0, 0.002);
  EXPECT_NEAR(study["variation_share"]["observed"].get<double>(), 1.0 / 3, 0.001);
  EXPECT_NEAR(study["mean_chain_length"]["observed"].get<double>(), 4.75, 0.01);

  std::string runs = dir.file("runs.csv");
  std::istringstream rows(runs);
  std::string row;
  std::getline(rows, row);
  std::vector<std::vector<std::string>> table;
  while (std::getline(rows, row)) table.push_back(fields(row));
  ASSERT_EQ(table.size(), 65536u);
  for (const auto& f : table) ASSERT_EQ(f[3], "1000000");
  for (int seed : {0, 4097, 32768, 65535}) {
    const std::vector<std::string>& f = table[static_cast<size_t>(seed)];
    ASSERT_EQ(f[2], std::to_string(seed));
    ProgramResult dravo = runDravo({"-p", "-s" + std::to_string(seed), "-n1000000", "-t"}, dir.path());
    std::string summary = decoded(dravo.out);
    for (auto [label, column] : {std::pair{"総回転数：", 3}, std::pair{"大当り回数：", 4}, std::pair{"確率変動突入数：", 5},
                                 std::pair{"確率変動からの連ちゃんシリーズ総数：", 6},
                                 std::pair{"確率変動からの最大連ちゃん数：", 9}})
      EXPECT_NE(summary.find(std::string("\n") + label + f[static_cast<size_t>(column)] + "\n"), std::string::npos)
          << "seed " << seed << ", " << label;
  }

  ProgramResult all = runStudy({"--spins", "1000000", "--progress", "never"}, dir.path());
  ProgramResult two = runStudy({"--spins", "1000000", "--threads", "2", "--progress", "never"}, dir.path());
  EXPECT_EQ(all.status, 0);
  EXPECT_TRUE(all.out == two.out);
}

TEST(StudyProgramLong, RunsOfTwoToThe32SpinsCountEverySpin) {
  // dravo's 32-bit counters wrap to 0 here; the study's do not.
  TempDir dir;
  ProgramResult result = runStudy({"--seeds", "3,60000", "--spins", "4294967296", "--format", "csv", "--runs",
                                   "runs.csv"},
                                  dir.path());
  ASSERT_EQ(result.status, 0) << result.err;
  std::istringstream rows(dir.file("runs.csv"));
  std::string row;
  std::getline(rows, row);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(std::getline(rows, row));
    std::vector<std::string> f = fields(row);
    EXPECT_EQ(f[3], "4294967296");
    EXPECT_NEAR(std::stod(f[4]) / (4294967296.0 / (4301.0 / 21)), 1.0, 0.01);
  }
}

}  // namespace

namespace {

// The JSON without its speed, which is the one part that depends on the threads.
std::string withoutSpeed(const std::string& json) {
  nlohmann::ordered_json document = nlohmann::ordered_json::parse(json);
  document.erase("speed");
  return document.dump();
}

TEST(StudyProgramLong, TheWholePeriodFindsTheSpikeAt304AndAnyThreadsAgree) {
  TempDir dir;
  const std::vector<std::string> study = {"--period", "--seeds", "0", "--odds", "352,391", "--format", "json",
                                          "--progress", "never"};
  std::vector<std::string> oneThread = study;
  oneThread.insert(oneThread.end(), {"--threads", "1"});
  ProgramResult one = runStudy(oneThread, dir.path()), all = runStudy(study, dir.path());
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(withoutSpeed(one.out), withoutSpeed(all.out));
  nlohmann::json document = nlohmann::json::parse(one.out);
  for (const auto& s : document["studies"]) {
    EXPECT_EQ(s["period"], true);
    EXPECT_EQ(s["runs"], 1);
    EXPECT_EQ(s["overlap"]["runs_meeting_another"], 0);
    // Every draw of the cycle once but the few kept back before the seed's own start; the 65,535
    // draws of value 0 before the other seeds' states among them.
    EXPECT_GE(s["draws"].get<uint64_t>() + 5, uint64_t{1} << 31);
    EXPECT_LE(s["draws"].get<uint64_t>(), uint64_t{1} << 31);
    EXPECT_EQ(s["overlap"]["zero_draws"], 65535);
  }
  // 1/352: dry spells of exactly 304 spins in the base mode, far more often than the law says.
  const auto& base352 = document["studies"][0]["dry_spell"]["base"];
  EXPECT_EQ(base352["largest_residual"]["length"], 304);
  EXPECT_NEAR(base352["largest_residual"]["z"].get<double>(), 17.6, 0.1);
  EXPECT_LT(base352["log10_p_value"].get<double>(), -10);
  // 1/391 passes every test.
  const auto& s391 = document["studies"][1];
  for (const auto* law : {&s391["chain_length"], &s391["dry_spell"]["base"], &s391["dry_spell"]["raised"]}) {
    EXPECT_GT((*law)["p_value"].get<double>(), 0.01);
    EXPECT_GT((*law)["largest_residual"]["p_value"].get<double>(), 0.01);
  }
  EXPECT_EQ(document["fairness"]["failures"].size(), 2u);
}

}  // namespace

// The pieces' expectations against a Monte Carlo of the same pieces, each run stopped by its own
// limit or its budget, with a good generator (about 10^9 draws a figure): a study whose short
// runs mostly escape the cut, and one whose long runs are mostly cut. Whether a piece is cut
// depends on how its run plays, so an expectation that takes the cut as given is off by several
// standard errors in the first and one in the second.
TEST(StudyProgramLong, PieceExpectationsAgreeWithAMonteCarloOfThePieces) {
  struct Case {
    std::vector<std::string> options;
    const char* figure;
    double expected, tolerance;  // the Monte Carlo's mean, and four of its standard errors
  };
  for (const Case& c : {Case{{"--jackpots", "5"}, "mean_chain_length", 3.40856, 4 * 0.00028},
                        Case{{"--jackpots", "5"}, "spins_per_jackpot", 259.57, 4 * 0.04},
                        Case{{"--odds", "4", "--spins", "100000"}, "mean_chain_length", 4.749412, 4 * 0.000048}}) {
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--format", "json", "--progress", "never"});
    ProgramResult json = runStudy(options, ".");
    ASSERT_EQ(json.status, 0) << json.err;
    nlohmann::json figure = nlohmann::json::parse(json.out)["studies"][0][c.figure];
    EXPECT_NEAR(figure["distinct_expected"].get<double>(), c.expected, c.tolerance) << c.options[0] << " " << c.figure;
  }
}

// --pairs' z over disjoint blocks of seeds: spread as a standard normal, for two settings that
// share their odds (their pieces' figures correlated at 0.9 and more) and for two that do not.
// With 48 blocks a true spread of 1 gives a sample one below 0.6 or above 1.5 with a chance under
// 1e-6; the two studies taken as independent gave about 0.26 for the first pair.
TEST(StudyProgramLong, PairedZIsCalibratedOverDisjointSeedBlocks) {
  for (const char* pairs : {"391:7,391:10", "352:7,391:10"}) {
    double sum = 0, squares = 0;
    const int blocks = 48;
    for (int block = 0; block < blocks; ++block) {
      const std::string seeds = std::to_string(block * 1024) + "-" + std::to_string(block * 1024 + 1023);
      ProgramResult json = runStudy({"--pairs", pairs, "--seeds", seeds, "--spins", "10000", "--format", "json",
                                     "--progress", "never"}, ".");
      ASSERT_EQ(json.status, 0) << json.err;
      double z = nlohmann::json::parse(json.out)["comparisons"][0]["spins_per_jackpot_difference"]["z"].get<double>();
      sum += z, squares += z * z;
    }
    const double mean = sum / blocks, spread = std::sqrt(squares / blocks - mean * mean);
    EXPECT_GT(spread, 0.6) << pairs;
    EXPECT_LT(spread, 1.5) << pairs;
  }
}

// The verdict in words, where the whole period fails the base-mode dry-spell law at 1/352.
TEST(StudyProgramLong, TheVerdictSaysWhatFailedInWords) {
  TempDir dir;
  ProgramResult text = runStudy({"--period", "--seeds", "0", "--odds", "352", "--progress", "never"}, dir.path());
  ASSERT_EQ(text.status, 0) << text.err;
  std::string words = text.out.substr(0, text.out.find("\n\n"));
  for (char& c : words) c = c == '\n' ? ' ' : c;
  std::string single;
  for (char c : words)
    if (c != ' ' || single.empty() || single.back() != ' ') single += c;
  EXPECT_NE(single.find("base-mode dry spells of exactly 304 spins come 22.4% more often than they should (7540 "
                        "against 6160.6 expected, adjusted p-value "),
            std::string::npos)
      << single;
  EXPECT_EQ(single.find("Two nights"), std::string::npos);  // a whole period has no nights
}
