// The whole program, run as a process in a temporary directory: exact bytes of standard output,
// standard error and files, and the exit status, for argument vectors of every kind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "run/run_control.h"
#include "test_support.h"

namespace {

std::string usageText(bool colour) {
  return std::string(colour ? "\x1b[33m" : "") +
         "使い方 : dravo [-p][-n回数][-w回数][-s数値][-m][-i][-t][-T][-b][-B][-l]\n"
         "               [-x数値][-u数値][<file>]\n"
         "    p : プレーン表示（出力画面の色付けなし）\n"
         "    n : 試行回数指定\n"
         "    w : 大当り回数指定\n"
         "    s : 乱数初期値指定\n"
         "    m : 大当り回数をつけて表示\n"
         "    i : 大当り毎にその時点までの情報を表示\n"
         "    t : 全試行終了後情報を表示\n"
         "    T : 全試行終了後情報を DRAVO.INF へ出力\n"
         "    b : 試行中は大当り1000回毎の簡略表示のみとし終了後情報を表示\n"
         "    B : 試行中は大当り1000回毎の簡略表示のみとし終了後情報を DRAVO.INF へ出力\n"
         "    l : 表形式で表示（この場合-m, -i, -bの指定は無効）\n"
         "    x : 確率設定（1:1/352  2:1/371  3:1/391  その他:1/数値）\n"
         "    u : 確率変動時の確率ＵＰ倍率の設定\n"
         " file : 指定したファイルに結果を出力（コマンドラインで最後に指定）\n" +
         (colour ? "\x1b[0m" : "");
}

// A plain run of seed 1 that stops after three jackpots, and its summary.
const std::string kThreeEntries = "  456\n  341\n  648\n";
const std::string kThreeSummary =
    "\n設定確率：1/391\n総回転数：1445\n大当り回数：3\n平均はまり： 481.67\n確率変動突入数：0\n"
    "確率変動突入確率：0.0000\n確率変動からの平均連ちゃん数：0.00\n確率変動からの最大連ちゃん数：0\n"
    "確率変動からの連ちゃんシリーズ総数：0\n";
const std::string kTenTableAndSummary =
    "    1    2    3    4    5    6    7    8    9   10  大当り数   試行回数 平均ﾊﾏﾘ\n"
    "----+----+----+----+----+----+----+----+----+----+ :=======+==========+=======+\n"
    "  456  341  648 1062  945  156   30   39   48   73 :      10       3798  379.80\n"
    "\n設定確率：1/391\n総回転数：3798\n大当り回数：10\n平均はまり： 379.80\n確率変動突入数：4\n"
    "確率変動突入確率：0.4000\n確率変動からの平均連ちゃん数：2.00\n確率変動からの最大連ちゃん数：4\n"
    "確率変動からの連ちゃんシリーズ総数：2\n[03]:   0( 0.00%)|\n[04]:   1(50.00%)|*\n";

std::string plainRun(int denominator, int multiplier) {
  return bannerText(false) + settingsText(denominator, multiplier, false) + closingText(false);
}
std::string plainLogNotice(const std::string& name) { return "ログファイル " + name + " に結果を出力します.\n"; }
const std::string kInfoNotice = "\nDRAVO.INF に情報を出力します.";
const std::string kInfoNotOpened = "情報出力用ファイル(DRAVO.INF)がオープンできません.\n";
const std::string kLogNotOpened = "ログファイルがオープンできません.\n";

struct Case {
  std::vector<std::string> args = {};
  int status = 0;
  std::string err = {};                                         // UTF-8, exact
  std::string out = {};                                         // UTF-8, exact
  std::vector<std::pair<std::string, std::string>> files = {};  // name and UTF-8 contents, exact
  std::vector<std::string> absent = {};                         // files that must not exist
  std::vector<std::string> directories = {};                    // made before the run
  int openFileLimit = 0;                                        // see runDravo
};

std::string describe(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += " \"" + arg + "\"";
  return text;
}

void check(const Case& c) {
  TempDir dir;
  for (const std::string& name : c.directories) std::filesystem::create_directory(dir.path() + "/" + name);
  ProgramResult result = runDravo(c.args, dir.path(), "", c.openFileLimit);
  std::string args = describe(c.args);
  EXPECT_EQ(result.status, c.status) << args;
  EXPECT_EQ(decoded(result.err), decoded(encoded(c.err))) << args;
  EXPECT_EQ(result.err, encoded(c.err)) << args;
  EXPECT_EQ(decoded(result.out), decoded(encoded(c.out))) << args;
  EXPECT_EQ(result.out, encoded(c.out)) << args;
  for (const auto& [name, contents] : c.files) {
    EXPECT_TRUE(dir.exists(name)) << name << " after" << args;
    EXPECT_EQ(dir.file(name), encoded(contents)) << name << " after" << args;
  }
  for (const std::string& name : c.absent) EXPECT_FALSE(dir.exists(name)) << name << " after" << args;
}

TEST(RunControlTest, OptionsAndLogFile) {
  const Case cases[] = {
      // -n with its value in the next argument: an empty count, and 5000 names the log file; the
      // jackpot limit of -w3 still ends the run.
      {.args = {"-p", "-s1", "-w3", "-n", "5000"},
       .err = bannerText(false) + plainLogNotice("5000") + settingsText(391, 7, false) + closingText(false),
       .files = {{"5000", kThreeEntries}}},
      // Arguments after the log file name are ignored, options included.
      {.args = {"-p", "-s1", "-w3", "log.txt", "-t", "-z"},
       .err = bannerText(false) + plainLogNotice("log.txt") + settingsText(391, 7, false) + closingText(false),
       .files = {{"log.txt", kThreeEntries}}},
      // A later option overrides an earlier one.
      {.args = {"-p", "-s1", "-n100", "-w2"}, .err = plainRun(391, 7), .out = "  456\n  341\n"},
      {.args = {"-p", "-s1", "-w3", "-n500"}, .err = plainRun(391, 7), .out = "  456\n"},
      // Numbers: blanks and a sign before the digits, 32-bit wrap.
      {.args = {"-p", "-s 1", "-w+2"}, .err = plainRun(391, 7), .out = "  456\n  341\n"},
      {.args = {"-p", "-s1", "-w4294967298"}, .err = plainRun(391, 7), .out = "  456\n  341\n"},
      // "/" is a prefix as good as "-"; letters after a flag's letter are ignored.
      {.args = {"-p", "-s1", "-w3", "/t"}, .err = plainRun(391, 7), .out = kThreeEntries + kThreeSummary},
      {.args = {"/p", "/s1", "/w3", "-tx"}, .err = plainRun(391, 7), .out = kThreeEntries + kThreeSummary},
      // -l and -b in either order: the table layout, with the summary.
      {.args = {"-p", "-s1", "-w10", "-l", "-b"}, .err = plainRun(391, 7), .out = kTenTableAndSummary},
      {.args = {"-p", "-s1", "-w10", "-b", "-l"}, .err = plainRun(391, 7), .out = kTenTableAndSummary},
      {.args = {"-p", "-s1", "-w10", "-m", "-i", "-l", "-t"}, .err = plainRun(391, 7), .out = kTenTableAndSummary},
  };
  for (const Case& c : cases) check(c);
}

TEST(RunControlTest, OddsAndFactor) {
  // The first jackpot of seed 1 at each setting.
  const Case cases[] = {
      {.args = {"-p", "-s1", "-w1", "-x0"}, .err = plainRun(391, 7), .out = "  456\n"},
      {.args = {"-p", "-s1", "-w1", "-x-5"}, .err = plainRun(391, 7), .out = "  456\n"},
      {.args = {"-p", "-s1", "-w1", "-x1000"}, .err = plainRun(391, 7), .out = "  456\n"},
      {.args = {"-p", "-s1", "-w1", "-x"}, .err = plainRun(391, 7), .out = "  456\n"},
      {.args = {"-p", "-s1", "-w1", "-x4"}, .err = plainRun(4, 7), .out = "    4\n"},
      {.args = {"-p", "-s1", "-w1", "-x999"}, .err = plainRun(999, 7), .out = "  830\n"},
      {.args = {"-p", "-s1", "-w1", "-x1"}, .err = plainRun(352, 7), .out = "  327\n"},
      {.args = {"-p", "-s1", "-w1", "-x2"}, .err = plainRun(371, 7), .out = "  319\n"},
      {.args = {"-p", "-s1", "-w1", "-x2", "-x3"}, .err = plainRun(391, 7), .out = "  456\n"},
      {.args = {"-p", "-s1", "-w1", "-x65537"}, .err = plainRun(352, 7), .out = "  327\n"},  // low 16 bits: 1
      {.args = {"-p", "-s1", "-w1", "-x-65532"}, .err = plainRun(4, 7), .out = "    4\n"},
      {.args = {"-p", "-s1", "-w1", "-x4", "-x1000"}, .err = plainRun(4, 7), .out = "    4\n"},
      {.args = {"-p", "-s1", "-w1", "-u65543"}, .err = plainRun(391, 7), .out = "  456\n"},
      {.args = {"-p", "-s1", "-w1", "-u-1"}, .err = plainRun(391, -1), .out = "  456\n"},
      {.args = {"-p", "-s1", "-w1", "-u32768"}, .err = plainRun(391, -32768), .out = "  456\n"},
  };
  for (const Case& c : cases) check(c);
}

TEST(RunControlTest, BadOptions) {
  const std::string colourUsage = bannerText(true) + usageText(true);
  const Case cases[] = {
      {.args = {"-p", "-z"}, .status = 1, .err = bannerText(false) + usageText(false)},
      {.args = {"-z", "-p"}, .status = 1, .err = colourUsage},
      {.args = {"-"}, .status = 1, .err = colourUsage},
      {.args = {"/"}, .status = 1, .err = colourUsage},
      {.args = {"-M"}, .status = 1, .err = colourUsage},  // letters are case-sensitive
      // Later arguments are not looked at, and nothing runs.
      {.args = {"-s1", "-q", "-p", "log.txt"}, .status = 1, .err = colourUsage, .absent = {"log.txt"}},
      // A summary file that an earlier -T opened stays on disk, empty.
      {.args = {"-p", "-T", "-z"}, .status = 1, .err = bannerText(false) + usageText(false),
       .files = {{"DRAVO.INF", ""}}},
  };
  for (const Case& c : cases) check(c);
}

TEST(RunControlTest, FilesThatCannotBeOpened) {
  const Case cases[] = {
      // An empty argument ends the options and names a log file that cannot be opened.
      {.args = {""}, .status = 2, .err = bannerText(true) + "\x1b[31mログファイルがオープンできません.\x1b[0m\n"},
      {.args = {"-p", "logdir"}, .status = 2, .err = bannerText(false) + kLogNotOpened, .directories = {"logdir"}},
      // The summary file has been created by then.
      {.args = {"-p", "-T", "logdir"}, .status = 2, .err = bannerText(false) + kLogNotOpened,
       .files = {{"DRAVO.INF", ""}}, .directories = {"logdir"}},
      // A summary file that cannot be created: the message comes after the banner.
      {.args = {"-T"}, .status = 1,
       .err = bannerText(true) + "\x1b[31m情報出力用ファイル(DRAVO.INF)がオープンできません.\x1b[0m\n",
       .directories = {"DRAVO.INF"}},
      {.args = {"-p", "-B"}, .status = 1, .err = bannerText(false) + kInfoNotOpened, .directories = {"DRAVO.INF"}},
      // ... and after the log file has been handled.
      {.args = {"-p", "-T", "log.txt"}, .status = 1, .err = bannerText(false) + plainLogNotice("log.txt") + kInfoNotOpened,
       .files = {{"log.txt", ""}}, .directories = {"DRAVO.INF"}},
      // Only the last -T counts: with room for one more descriptor the first open succeeds, the
      // second fails, and the run stops.
      {.args = {"-p", "-s1", "-w3", "-T", "-T"}, .status = 1, .err = bannerText(false) + kInfoNotOpened,
       .files = {{"DRAVO.INF", ""}}, .openFileLimit = 4},
      {.args = {"-p", "-s1", "-w3", "-T"},
       .err = bannerText(false) + settingsText(391, 7, false) + kInfoNotice + closingText(false),
       .out = kThreeEntries, .files = {{"DRAVO.INF", kThreeSummary}}, .openFileLimit = 4},
      // A -t after a failed -T does not rescue the run.
      {.args = {"-p", "-T", "-t"}, .status = 1, .err = bannerText(false) + kInfoNotOpened, .directories = {"DRAVO.INF"}},
  };
  for (const Case& c : cases) check(c);
}

// The default run: colour on, 1/391 and factor 7, 100000 spins, the log on standard output, no
// summary, and the seed taken from the clock.
TEST(RunControlTest, NoArguments) {
  TempDir dir;
  std::time_t before = std::time(nullptr);
  ProgramResult result = runDravo({}, dir.path());
  std::time_t after = std::time(nullptr);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, encoded(bannerText(true) + settingsText(391, 7, true) + closingText(true)));
  std::vector<std::string> lines = splitLines(result.out);
  ASSERT_FALSE(lines.empty());
  const std::string colours[] = {"\x1b[37m", "\x1b[32;4m", "\x1b[33;4m"};
  const std::string& first = lines[0];
  bool coloured = false;
  for (const std::string& colour : colours) coloured = coloured || first.rfind(colour, 0) == 0;
  EXPECT_TRUE(coloured) << first;
  EXPECT_EQ(first.substr(first.size() - 4), "\x1b[0m");
  bool sameAsClockSeed = false;
  for (std::time_t clock = before; clock <= after && !sameAsClockSeed; ++clock) {
    ProgramResult seeded = runDravo({"-s" + std::to_string(clock)}, dir.path());
    sameAsClockSeed = seeded.out == result.out;
  }
  EXPECT_TRUE(sameAsClockSeed);
  EXPECT_FALSE(dir.exists("DRAVO.INF"));
}

// The log goes to out.txt; the -t after the file name is ignored.
TEST(RunControlTest, LogFileThenIgnoredOption) {
  TempDir dir;
  ProgramResult result = runDravo({"out.txt", "-t"}, dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, encoded(bannerText(true) + "\x1b[36mログファイル \x1b[46mout.txt\x1b[36m に結果を出力します.\x1b[0m\n" +
                                settingsText(391, 7, true) + closingText(true)));
  std::vector<std::string> lines = splitLines(dir.file("out.txt"));
  ASSERT_GT(lines.size(), 100u);
  for (const std::string& line : lines) ASSERT_EQ(line.substr(line.size() - 4), "\x1b[0m") << line;
}

TEST(RunControlTest, SameSeedSameOutput) {
  TempDir dir;
  ProgramResult first = runDravo({"-s7", "-m", "-i", "-t", "-x2", "-u9"}, dir.path());
  ProgramResult second = runDravo({"-s7", "-m", "-i", "-t", "-x2", "-u9"}, dir.path());
  EXPECT_EQ(first.status, 0);
  EXPECT_GT(first.out.size(), 1000u);
  EXPECT_EQ(first.out, second.out);
  EXPECT_EQ(first.err, second.err);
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

// Standard output and standard error on one descriptor, as `2>&1` gives them: every message comes
// where it belongs among the log and the summary, never before what was written ahead of it.
TEST(RunControlTest, StandardOutputAndErrorOnOneDescriptor) {
  TempDir dir;
  std::string command = "cd '" + dir.path() + "' && '" + DRAVO_BINARY + "' -p -s1 -w10 -l -t >both 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(dir.file("both"), encoded(bannerText(false) + settingsText(391, 7, false) + kTenTableAndSummary +
                                      closingText(false)));
  command = "cd '" + dir.path() + "' && '" + DRAVO_BINARY + "' -p -s1 -w2 -m -T >both 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(dir.file("both"), encoded(bannerText(false) + settingsText(391, 7, false) + "       1   456\n       2   341\n" +
                                      kInfoNotice + closingText(false)));
}

}  // namespace
