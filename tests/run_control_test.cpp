// The whole program, run as a process in a temporary directory: exact bytes of standard output,
// standard error and files, and the exit status.
#include <gtest/gtest.h>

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

}  // namespace
