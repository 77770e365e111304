// A run of 2^32 spins (-n0): the spin counter wraps to 0, where the stop rule ends the run, and
// the log and the summary show the wrapped counters. Labelled long; it runs whichever spin engine
// the program has.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "run/run_control.h"
#include "test_support.h"

namespace {

// The figures were taken from one run and agree with a separate straight simulation of the same
// rules: 20977344 jackpots, 6993058 of them variation jackpots, 3107334 chains begun, whose
// 14763468 finished jackpots average 4.75. The 16-bit histogram cells of the common lengths have
// wrapped, some to negative counts, which draw no bar.
const char* const kLogEnd =
    // The spin count passed 2^31 here and prints negative from then on.
    "  10489000 / 2147478781 = 1 /  204.74\n"
    "  10490000 / -2147291979 = 1 / -204.70\n";
const char* const kLastBriefLineAndSummary =
    "  20977000 /     -80184 = 1 /   -0.00\n"
    "\n"
    "設定確率：1/391\n"
    "総回転数：0\n"
    "大当り回数：20977344\n"
    "平均はまり：   0.00\n"
    "確率変動突入数：6993058\n"
    "確率変動突入確率：0.3334\n"
    "確率変動からの平均連ちゃん数：4.75\n"
    "確率変動からの最大連ちゃん数：43\n"
    "確率変動からの連ちゃんシリーズ総数：3107334\n"
    "[03]:3828( 0.12%)|★★★★★★★☆☆☆☆☆☆****************************\n"
    "[04]:1046( 0.03%)|★★**********************************************\n"
    "[05]:2214( 0.07%)|★★★★☆☆☆☆**************\n"
    "[06]:-4890(-0.16%)|\n"
    "[07]:-9659(-0.31%)|\n"
    "[08]:-12062(-0.39%)|\n"
    "[09]:15843( 0.51%)|★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★☆☆☆☆☆☆*******************************************\n"
    "[10]:-11821(-0.38%)|\n"
    "[11]:-29295(-0.94%)|\n"
    "[12]:23623( 0.76%)|★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★☆☆***********************\n"
    "[13]:16266( 0.52%)|★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★★☆☆☆☆☆****************\n"
    "[14]:10733( 0.35%)|★★★★★★★★★★★★★★★★★★★★★☆☆☆☆*********************************\n"
    "[15]:7200( 0.23%)|★★★★★★★★★★★★★★☆☆☆☆\n"
    "[16]:4753( 0.15%)|★★★★★★★★★☆☆☆☆☆***\n"
    "[17]:3150( 0.10%)|★★★★★★☆☆☆\n"
    "[18]:2076( 0.07%)|★★★★☆**************************\n"
    "[19]:1369( 0.04%)|★★☆☆☆☆☆☆☆*******************\n"
    "[20]: 932( 0.03%)|★☆☆☆☆☆☆☆☆********************************\n"
    "[21]: 646( 0.02%)|★☆☆**********************************************\n"
    "[22]: 428( 0.01%)|☆☆☆☆☆☆☆☆****************************\n"
    "[23]: 260( 0.01%)|☆☆☆☆☆**********\n"
    "[24]: 179( 0.01%)|☆☆☆*****************************\n"
    "[25]: 120( 0.00%)|☆☆********************\n"
    "[26]:  72( 0.00%)|☆**********************\n"
    "[27]:  44( 0.00%)|********************************************\n"
    "[28]:  43( 0.00%)|*******************************************\n"
    "[29]:   8( 0.00%)|********\n"
    "[30]:  12( 0.00%)|************\n"
    "[31]:   6( 0.00%)|******\n"
    "[32]:   6( 0.00%)|******\n"
    "[33]:   2( 0.00%)|**\n"
    "[34]:   2( 0.00%)|**\n"
    "[35]:   6( 0.00%)|******\n"
    "[36]:   0( 0.00%)|\n"
    "[37]:   0( 0.00%)|\n"
    "[38]:   0( 0.00%)|\n"
    "[39]:   0( 0.00%)|\n"
    "[40]:   0( 0.00%)|\n"
    "[41]:   0( 0.00%)|\n"
    "[42]:   0( 0.00%)|\n"
    "[43]:   2( 0.00%)|**\n";

TEST(RunControlLongTest, TwoToThe32SpinsWrapTheSpinCountToZero) {
  TempDir dir;
  int out = ::open((dir.path() + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  int err = ::open((dir.path() + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  ASSERT_GE(out, 0);
  ASSERT_GE(err, 0);
  const char* argv[] = {"dravo", "-p", "-s1", "-n0", "-b", nullptr};
  ProgramEnvironment environment;
  environment.outputFd = out;
  environment.errorFd = err;
  EXPECT_EQ(runProgram(5, argv, environment), kExitSuccess);
  ::close(out);
  ::close(err);

  std::string log = dir.file("stdout");
  std::string expectedEnd = encoded(kLastBriefLineAndSummary);
  ASSERT_GE(log.size(), expectedEnd.size());
  EXPECT_EQ(decoded(log.substr(log.size() - expectedEnd.size())), decoded(expectedEnd));
  EXPECT_TRUE(log.ends_with(expectedEnd));
  EXPECT_NE(log.find(encoded(kLogEnd)), std::string::npos);
  EXPECT_TRUE(log.starts_with(encoded("      1000 /     187758 = 1 /  187.76\n")));
  // One brief line for every thousand of the 20977344 jackpots, then the summary: an empty line, nine figures
  // and 41 chart rows.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 20977 + 51);
  EXPECT_EQ(dir.file("stderr"), encoded("ＯＲＢＥＬＡ【ゾルテア】番外編３：ＣＲバルミオン\n"
                                        "ｄｒａｖｏ：確率変動機能付きデジパチのシミュレーター\n\n"
                                        "設定確率＝1/391  確率変動時ＵＰ倍率＝7\n\n"
                                        "\n\a終了しました.\n"));
}

}  // namespace
