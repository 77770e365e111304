// The whole program, run as a process in a temporary directory: exact bytes of standard output,
// standard error and files, and the exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "run_control.h"
#include "test_support.h"

namespace {

const std::string kBannerPlain = encoded(
    "ＯＲＢＥＬＡ【ゾルテア】番外編３：ＣＲバルミオン\n"
    "ｄｒａｖｏ：確率変動機能付きデジパチのシミュレーター\n\n");
const std::string kSettingsPlain = encoded("設定確率＝1/391  確率変動時ＵＰ倍率＝7\n\n");
const std::string kClosingPlain = encoded("\n\a終了しました.\n");

TEST(RunControlTest, ListLayoutWithCountAndRunning) {
  TempDir dir;
  ProgramResult result = runDravo({"-p", "-s1", "-m", "-i", "-n3700"}, dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(decoded(result.err), decoded(kBannerPlain + kSettingsPlain + kClosingPlain));
  EXPECT_EQ(result.out.substr(0, 3 * 35),
            encoded("       1   456        456  456.00\n"
                    "       2   341        797  398.50\n"
                    "       3   648       1445  481.67\n"));
}

TEST(ReadNumberTest, FollowsTheNumberRule) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"", 0},          {"12x3", 12},           {" \t+42", 42},      {"-5", -5},
               {"- 5", 0},       {"4294967297", 1},      {"2147483648", INT32_MIN},
               {"--1", 0},       {"  -0", 0},            {"99999999999", 1215752191}};
  for (const Case& c : cases) EXPECT_EQ(readNumber(c.text), c.value) << '"' << c.text << '"';
}

// The fuzzer's bound on the run length: the spins a limit allows are cut to the bound.
TEST(BoundSpinsTest, LowersTheSpinLimitToTheBound) {
  struct Case {
    int32_t spinLimit;
    uint32_t maxSpins;
    int32_t bounded;
  } cases[] = {
      {100000, 0, 100000}, {0, 0, 0},           {-1, 0, -1},          // no bound
      {100000, 20000, 20000}, {5000, 20000, 5000}, {20000, 20000, 20000},
      {0, 20000, 20000},   {-1, 20000, 20000},  {-5, 20000, 20000},   // 2^32, none, 2^32 - 5
      {0, UINT32_MAX, -1},                                             // 2^32 - 1 spins
  };
  for (const Case& c : cases) {
    RunSettings settings;
    settings.spinLimit = c.spinLimit;
    settings.jackpotLimit = 7;
    RunSettings bounded = boundSpins(settings, c.maxSpins);
    EXPECT_EQ(bounded.spinLimit, c.bounded) << c.spinLimit << " bound " << c.maxSpins;
    EXPECT_EQ(bounded.jackpotLimit, 7);
  }
}

// With the raised mode unwinnable (-u0) the sixth jackpot never comes; the bound ends the run.
TEST(BoundSpinsTest, BoundsAWholeRun) {
  TempDir dir;
  int out = ::open((dir.path() + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  int err = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(out, 0);
  ASSERT_GE(err, 0);
  const char* argv[] = {"dravo", "-p", "-s1", "-u0", "-w6", "-t", nullptr};
  ProgramEnvironment environment;
  environment.outputFd = out;
  environment.errorFd = err;
  environment.maxSpins = 20000;
  EXPECT_EQ(runProgram(6, argv, environment), kExitSuccess);
  ::close(out);
  ::close(err);
  std::string log = dir.file("stdout");
  EXPECT_NE(log.find(encoded("\n総回転数：20000\n大当り回数：5\n")), std::string::npos) << decoded(log);
}

}  // namespace
