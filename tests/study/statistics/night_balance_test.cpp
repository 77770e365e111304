// The nights' balance as the whole program writes it, made again from its own rows of --runs
// (each run's spins, jackpots and variation jackpots) and from the study's expected jackpots.
#include "study/statistics/night_balance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "study_process.h"
#include "test_support.h"

namespace {

TEST(NightBalance, IsEachRunsPayoutLessItsSpinsCost) {
  TempDir dir;
  // A spin costs 1000 / (2.5 * 20) = 20 balls; a jackpot pays 1000, a variation jackpot 2400.
  ProgramResult result = study_test::runStudy({"--odds", "100", "--seeds", "0-299", "--spins", "3000", "--balls",
                                               "1000:2400", "--rotation", "20", "--yen-per-ball", "2.5", "--format",
                                               "json", "--runs", "runs.csv"},
                                              dir.path());
  ASSERT_EQ(result.status, 0) << result.err;
  const nlohmann::json study = nlohmann::json::parse(result.out)["studies"][0];
  const nlohmann::json& balance = study["balance"];
  std::istringstream rows(study_test::readFile(dir.path() + "/runs.csv"));
  std::string row;
  std::getline(rows, row);  // the header: odds,factor,seed,spins,jackpots,variations,...
  std::vector<double> nights;
  while (std::getline(rows, row)) {
    std::vector<double> f;
    std::istringstream fields(row);
    for (std::string field; std::getline(fields, field, ',');) f.push_back(std::stod(field));
    nights.push_back(1000 * (f[4] - f[5]) + 2400 * f[5] - 20 * f[3]);
  }
  ASSERT_EQ(nights.size(), 300u);
  std::sort(nights.begin(), nights.end());
  double mean = 0, ahead = 0;
  for (double n : nights) mean += n / 300, ahead += n > 0 ? 1.0 / 300 : 0;
  EXPECT_DOUBLE_EQ(balance["balls_per_spin"].get<double>(), 20);
  EXPECT_NEAR(balance["balls"]["mean"].get<double>(), mean, 1e-9 * std::fabs(mean));
  EXPECT_NEAR(balance["share_ahead"].get<double>(), ahead, 1e-12);
  // Nearest rank: the 3rd, 15th, 150th, 285th and 297th of 300.
  const size_t ranks[] = {3, 15, 150, 285, 297};
  for (size_t i = 0; i < 5; ++i)
    EXPECT_DOUBLE_EQ(balance["balls"]["quantiles"][i]["value"].get<double>(), nights[ranks[i] - 1]) << i;
  EXPECT_DOUBLE_EQ(balance["yen"]["mean"].get<double>(), 2.5 * balance["balls"]["mean"].get<double>());
  // A night of 3000 spins: a third of its expected jackpots are variation jackpots. With two
  // payouts the moments give no standard deviation.
  double jackpots = study["per_run"]["jackpots"]["expected_mean"].get<double>();
  double expected = (1000 + 1400.0 / 3) * jackpots - 20 * 3000;
  EXPECT_NEAR(balance["balls"]["expected_mean"].get<double>(), expected, 1e-9 * std::fabs(expected));
  EXPECT_TRUE(balance["balls"]["expected_standard_deviation"].is_null());
  EXPECT_NEAR(balance["border"].get<double>(), 1000 * 3000 / (2.5 * (1000 + 1400.0 / 3) * jackpots), 1e-9);
  double spj = study["spins_per_jackpot"]["long_run"].get<double>();
  EXPECT_NEAR(balance["long_run_border"].get<double>(), 1000 * spj / (2.5 * (1000 + 1400.0 / 3)), 1e-9);
}

TEST(NightBalance, OnePayoutGivesTheStandardDeviation) {
  TempDir dir;
  ProgramResult result = study_test::runStudy({"--odds", "100", "--seeds", "0-9", "--spins", "3000", "--balls", "1000",
                                               "--rotation", "20", "--format", "json"},
                                              dir.path());
  ASSERT_EQ(result.status, 0) << result.err;
  const nlohmann::json study = nlohmann::json::parse(result.out)["studies"][0];
  EXPECT_NEAR(study["balance"]["balls"]["expected_standard_deviation"].get<double>(),
              1000 * study["per_run"]["jackpots"]["expected_standard_deviation"].get<double>(), 1e-6);
}

}  // namespace
