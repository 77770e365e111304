// What a study is asked to do, as the command line gives it: every later stage reads this one
// value as it is, and none copies its fields into a shape of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "study/request/generator.h"
#include "study/request/run_limit.h"
#include "study/request/setting.h"

namespace study {

enum class Format { Text, Json, Csv };
enum class ProgressMode { Auto, Always, Never };

// A night's balance as players count it: the balls a jackpot pays (a variation jackpot its own
// number), the spins that 1,000 yen buys (the "rotation") and what a ball costs. Every spin costs
// the same, 1000 / (yenPerBall * rotation) balls, in either mode.
struct BalanceAsked {
  uint64_t balls = 0;
  uint64_t variationBalls = 0;
  double rotation = 0;
  double yenPerBall = 4;
};

struct Request {
  // The settings as asked: every combination of odds and factors, or the pairs alone.
  std::vector<int> odds{391};
  std::vector<int> factors{7};
  std::vector<Setting> pairs;   // --pairs: each study in order, each compared with the first
  std::vector<int> seeds;       // the runs' seeds; a whole period is one run, from the first seed
  RunLimit limit;
  Generator generator = Generator::Machine;  // --generator: whose draws the runs play
  unsigned threads = 0;         // 0 until the program gives it the processors it may run on
  Format format = Format::Text;
  ProgressMode progress = ProgressMode::Auto;
  std::string output;           // empty: standard output
  std::string runs;             // one CSV row per run; empty: none
  std::string report;           // the HTML report; empty: none
  std::optional<BalanceAsked> balance;  // --balls and --rotation: each night's balance
  bool cells = false;               // --cells: a large map's JSON keeps each law's cells
  std::vector<Setting> detail;      // --detail: the settings the report gives a full section
};

// The studies asked for, in order: the pairs, or every combination of odds and factors.
std::vector<Setting> settingsOf(const Request& request);

}  // namespace study
