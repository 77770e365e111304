// The end-of-run summary and its chart of chain lengths, through the whole program and on
// prepared counters.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "report/output_stream.h"
#include "report/summary.h"
#include "test_support.h"

namespace {

// The mark is a string, not a char, because ★ and ☆ take several bytes in UTF-8 and
// std::string(count, char) could not repeat them. A count of 0 gives an empty bar.
std::string stars(size_t count, const std::string& star) {
  std::string bar;
  for (size_t i = 0; i < count; ++i) bar += star;
  return bar;
}

// The same seed is run without and with -t, so the first run's output serves as the expected log
// and whatever follows it must be the summary. The figures agree with each other: 100000 / 541 =
// 184.84, 193 / 541 = 0.3567, and the row counts add up to the 89 chains, so the first share is 41
// / 89 = 46.07%.
TEST(SummaryTest, HundredThousandSpinsOfSeedOne) {
  TempDir dir;
  ProgramResult log = runDravo({"-p", "-s1"}, dir.path());
  ProgramResult result = runDravo({"-p", "-s1", "-t"}, dir.path());
  ASSERT_EQ(result.status, 0);
  // The summary follows the log; -t adds nothing to standard error.
  EXPECT_EQ(result.err, log.err);
  // This must stop the test on a mismatch: the later substr calls start at log.out.size() and
  // would throw if the output were shorter than that.
  ASSERT_EQ(result.out.substr(0, log.out.size()), log.out);
  std::string summary =
      "\n"
      "設定確率：1/391\n"
      "総回転数：100000\n"
      "大当り回数：541\n"
      "平均はまり： 184.84\n"
      "確率変動突入数：193\n"
      "確率変動突入確率：0.3567\n"
      "確率変動からの平均連ちゃん数：4.58\n"
      "確率変動からの最大連ちゃん数：14\n"
      "確率変動からの連ちゃんシリーズ総数：89\n"
      "[03]:  41(46.07%)|" + stars(41, "*") + "\n"
      "[04]:  17(19.10%)|" + stars(17, "*") + "\n"
      "[05]:   9(10.11%)|*********\n"
      "[06]:   6( 6.74%)|******\n"
      "[07]:   7( 7.87%)|*******\n"
      "[08]:   3( 3.37%)|***\n"
      "[09]:   3( 3.37%)|***\n"
      "[10]:   1( 1.12%)|*\n"
      "[11]:   0( 0.00%)|\n"
      "[12]:   1( 1.12%)|*\n"
      "[13]:   0( 0.00%)|\n"
      "[14]:   1( 1.12%)|*\n";
  // The decoded comparison gives readable text when it fails; the next one holds the output to its
  // exact encoded bytes.
  EXPECT_EQ(decoded(result.out.substr(log.out.size())), summary);
  EXPECT_EQ(result.out.substr(log.out.size()), encoded(summary));
}

// The average dry spell is rounded to single precision first: 177.0749969... against the log's
// 177.07499999999998863... A chain still running at the stop lowers every share.
TEST(SummaryTest, SinglePrecisionAverageBesideTheTable) {
  TempDir dir;
  ProgramResult result = runDravo({"-p", "-s1", "-w120", "-l", "-t"}, dir.path());
  ASSERT_EQ(result.status, 0);
  // The rows hold 17 finished chains while 18 were begun, and the shares are taken of the 18: 4 /
  // 18 = 22.22%.
  std::string tail = encoded(
      "  116  634  663  150  121   60   12   52  288   15 :     120      21249  177.08\n"
      "\n"
      "設定確率：1/391\n"
      "総回転数：21249\n"
      "大当り回数：120\n"
      "平均はまり： 177.07\n"
      "確率変動突入数：49\n"
      "確率変動突入確率：0.4083\n"
      "確率変動からの平均連ちゃん数：5.06\n"
      "確率変動からの最大連ちゃん数：9\n"
      "確率変動からの連ちゃんシリーズ総数：18\n"
      "[03]:   4(22.22%)|****\n"
      "[04]:   3(16.67%)|***\n"
      "[05]:   2(11.11%)|**\n"
      "[06]:   4(22.22%)|****\n"
      "[07]:   1( 5.56%)|*\n"
      "[08]:   1( 5.56%)|*\n"
      "[09]:   2(11.11%)|**\n");
  // Without this guard the unsigned subtraction below would wrap on short output and substr would
  // throw.
  ASSERT_GE(result.out.size(), tail.size());
  EXPECT_EQ(decoded(result.out.substr(result.out.size() - tail.size())), decoded(tail));
}

// A jackpot limit of 0 still lets one spin happen before the run stops, hence the count of 1.
// Every quotient whose divisor is 0 prints as zero, and a longest chain of 0 leaves the chart
// without rows.
TEST(SummaryTest, NoJackpotGivesZeroQuotientsAndNoRows) {
  TempDir dir;
  ProgramResult result = runDravo({"-p", "-s1", "-w0", "-t"}, dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, encoded("\n"
                                "設定確率：1/391\n"
                                "総回転数：1\n"
                                "大当り回数：0\n"
                                "平均はまり：   0.00\n"
                                "確率変動突入数：0\n"
                                "確率変動突入確率：0.0000\n"
                                "確率変動からの平均連ちゃん数：0.00\n"
                                "確率変動からの最大連ちゃん数：0\n"
                                "確率変動からの連ちゃんシリーズ総数：0\n"));
}

TEST(SummaryTest, SummaryFile) {
  // The spin total is the sum of the three logged dry spells, 456 + 341 + 648 = 1445, and 1445 / 3
  // = 481.67.
  const std::string fileSummary =
      "\n"
      "設定確率：1/391\n"
      "総回転数：1445\n"
      "大当り回数：3\n"
      "平均はまり： 481.67\n"
      "確率変動突入数：0\n"
      "確率変動突入確率：0.0000\n"
      "確率変動からの平均連ちゃん数：0.00\n"
      "確率変動からの最大連ちゃん数：0\n"
      "確率変動からの連ちゃんシリーズ総数：0\n";
  const std::string notice = "\n\x1b[36mDRAVO.INF に情報を出力します.\x1b[0m";  // the closing message ends the line
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
    bool file;
  } cases[] = {
      {{"-s1", "-w3", "-T"},
       "\x1b[37m  456\x1b[0m\n\x1b[37m  341\x1b[0m\n\x1b[37m  648\x1b[0m\n",
       bannerText(true) + settingsText(391, 7, true) + notice + closingText(true), true},
      {{"-p", "-s1", "-w3", "-T", "-t"}, "  456\n  341\n  648\n",  // -t does not bring it back
       bannerText(false) + settingsText(391, 7, false) + "\nDRAVO.INF に情報を出力します." + closingText(false), true},
      {{"-p", "-s1", "-w3", "-t"}, "  456\n  341\n  648\n" + fileSummary,
       bannerText(false) + settingsText(391, 7, false) + closingText(false), false},
  };
  for (const Case& c : cases) {
    // A fresh directory for each case keeps a DRAVO.INF from an earlier one out of the existence
    // check.
    TempDir dir;
    ProgramResult result = runDravo(c.args, dir.path());
    EXPECT_EQ(result.status, 0) << c.args.back();
    EXPECT_EQ(result.out, encoded(c.out)) << c.args.back();
    EXPECT_EQ(result.err, encoded(c.err)) << c.args.back();
    EXPECT_EQ(dir.exists("DRAVO.INF"), c.file) << c.args.back();
    if (c.file) {
      // The first case runs in colour, yet the same plain text is expected: no escape sequences go
      // into the file.
      EXPECT_EQ(dir.file("DRAVO.INF"), encoded(fileSummary)) << c.args.back();
    }
  }

  // -B: the brief line on standard output, the summary in the file.
  TempDir dir;
  ProgramResult result = runDravo({"-p", "-s1", "-w1000", "-B"}, dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, encoded("      1000 /     187758 = 1 /  187.76\n"));
  EXPECT_EQ(result.err, encoded(bannerText(false) + settingsText(391, 7, false) +
                                "\nDRAVO.INF に情報を出力します." + closingText(false)));
  std::string start = encoded("\n設定確率：1/391\n総回転数：187758\n大当り回数：1000\n");
  // Only the opening figures are compared. A file shorter than them makes substr return less, so
  // the check fails without throwing.
  EXPECT_EQ(dir.file("DRAVO.INF").substr(0, start.size()), start);
}

// The chart on prepared counters: the bar's three kinds of mark, and rows past 99.
struct Summary {
  // The histogram is indexed up to 32767, so the counters are large and live on the heap. They
  // start at zero, and the tests set only the fields they need.
  std::unique_ptr<RunCounters> counters = std::make_unique<RunCounters>();
  // Every stream points at one sink that writes into a string, so the rows are captured whichever
  // stream the summary uses. They come back in the program's output encoding.
  std::vector<std::string> chartRows() {
    std::string captured;
    OutputStream output(&captured);
    Streams streams;
    streams.message = streams.standardOutput = streams.info = streams.log = &output;
    makePlain(streams.colours);
    writeSummary(streams, RunSettings{}, *counters);
    // The sink is buffered, so captured is complete only after the flush.
    output.flush();
    std::vector<std::string> lines = splitLines(captured);
    // Ten lines precede the chart, the empty one and nine figures; fewer than ten would put the
    // start iterator past the end.
    return std::vector<std::string>(lines.begin() + 10, lines.end());
  }
};

// ★ stands for 500, ☆ for 50 and * for 1, largest first: 1234 = 2 × 500 + 4 × 50 + 34, and 32767 =
// 65 × 500 + 5 × 50 + 17. The cases 499 and 500 sit on either side of the first ★.
TEST(SummaryTest, BarMarks) {
  struct Case {
    int16_t count;
    std::string row;
  } cases[] = {
      {1234, "[03]:1234(100.00%)|★★☆☆☆☆" + stars(34, "*")},
      {500, "[03]: 500(100.00%)|★"},
      {499, "[03]: 499(100.00%)|" + stars(9, "☆") + stars(49, "*")},
      {550, "[03]: 550(100.00%)|★☆"},
      {32767, "[03]:32767(100.00%)|" + stars(65, "★") + stars(5, "☆") + stars(17, "*")},
  };
  for (const Case& c : cases) {
    Summary summary;
    // The chart begins at length 3, so a longest chain of 3 gives exactly one row; the equal
    // series count makes its share 100%.
    summary.counters->maxChain = 3;
    summary.counters->chainHistogram[3] = c.count;
    summary.counters->seriesCount = c.count;
    EXPECT_EQ(summary.chartRows(), std::vector<std::string>{encoded(c.row)}) << c.count;
  }
}

TEST(SummaryTest, RowsPastNinetyNine) {
  Summary summary;
  summary.counters->maxChain = 101;
  summary.counters->chainHistogram[100] = 2;
  summary.counters->chainHistogram[101] = 1;
  summary.counters->seriesCount = 4;  // one chain still running
  std::vector<std::string> rows = summary.chartRows();
  // Lengths 3 to 101 make 99 rows, and the row for length n is at index n - 3. The size is
  // asserted first because the lines below index into rows.
  ASSERT_EQ(rows.size(), 99u);
  EXPECT_EQ(rows[0], "[03]:   0( 0.00%)|");
  EXPECT_EQ(rows[96], "[99]:   0( 0.00%)|");
  EXPECT_EQ(rows[97], "[100]:   2(50.00%)|**");
  EXPECT_EQ(rows[98], "[101]:   1(25.00%)|*");

  // The longest chain the 16-bit length can hold ends the chart.
  Summary longest;
  // A loop counting lengths in 16 bits would wrap after this row and never end. Lengths 3 to 32767
  // give 32765 rows.
  longest.counters->maxChain = 32767;
  longest.counters->chainHistogram[32767] = 1;
  longest.counters->seriesCount = 1;
  rows = longest.chartRows();
  ASSERT_EQ(rows.size(), 32765u);
  EXPECT_EQ(rows.back(), "[32767]:   1(100.00%)|*");
}

}  // namespace
