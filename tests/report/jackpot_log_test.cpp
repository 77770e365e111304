// The jackpot log in its three layouts, the progress line and the colours of the entries, mostly
// through the whole program with seed 1 at 1/391 and factor 7.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/jackpot_log.h"
#include "report/output_stream.h"
#include "test_support.h"

namespace {

// Written in UTF-8 with plain "\n"; encoded() turns it into the bytes the program emits, "\r\n"
// line ends included. Ten columns of five places match the cells of a row.
const std::string kHeading =
    "    1    2    3    4    5    6    7    8    9   10  大当り数   試行回数 平均ﾊﾏﾘ\n"
    "----+----+----+----+----+----+----+----+----+----+ :=======+==========+=======+\n";
// The cells are spins between jackpots and add up to the closing figure: 456 + 341 + ... + 73 =
// 3798, and 3798 / 10 = 379.80. Other tests continue this same sequence, so a change in the random
// draws breaks them together.
const std::string kFirstRow = "  456  341  648 1062  945  156   30   39   48   73 :      10       3798  379.80\n";

std::string blanks(size_t count) { return std::string(count, ' '); }

// One line per jackpot and no heading. -m puts the jackpot number in front, -i appends the total
// spins and their average, and the runs below switch each on alone.
TEST(JackpotLogTest, ListLayout) {
  TempDir dir;
  ProgramResult result = runDravo({"-p", "-s1", "-m", "-i"}, dir.path());
  ASSERT_EQ(result.status, 0);
  std::vector<std::string> lines = splitLines(result.out);
  // The default run is 100000 spins, and the table test ends at the same 541 jackpots.
  ASSERT_EQ(lines.size(), 541u);
  EXPECT_EQ(lines[0], "       1   456        456  456.00");
  EXPECT_EQ(lines[1], "       2   341        797  398.50");
  EXPECT_EQ(lines[2], "       3   648       1445  481.67");
  EXPECT_EQ(lines[7], "       8    39       3677  459.63");  // 459.625 exactly: half up

  // The second jackpot falls on spin 456 + 341 = 797, so 500 spins log one entry and 800 log two.
  // These comparisons take the raw output, which pins the "\r\n" that splitLines strips.
  result = runDravo({"-p", "-s1", "-n500"}, dir.path());
  EXPECT_EQ(result.out, "  456\r\n");
  result = runDravo({"-p", "-s1", "-n800", "-i"}, dir.path());
  EXPECT_EQ(result.out, "  456        456  456.00\r\n  341        797  398.50\r\n");
  result = runDravo({"-p", "-s1", "-n800", "-mi"}, dir.path());  // letters after -m are ignored
  EXPECT_EQ(result.out, "       1   456\r\n       2   341\r\n");
}

TEST(JackpotLogTest, TableLayout) {
  // Expected figures follow from the first row: after 13 jackpots the total is 3798 + 45 + 25 +
  // 369 = 4237, and 4237 / 13 = 325.92. With -n3700 the eighth jackpot came at spin 3677, yet the
  // row closes with 3700 / 8 = 462.50.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      // A run that ends with the row full writes no extra row.
      {{"-p", "-s1", "-w10", "-l"}, kHeading + kFirstRow},
      // Three cells filled: seven cells of five blanks before the closing figures.
      {{"-p", "-s1", "-w13", "-l"},
       kHeading + kFirstRow + "   45   25  369" + blanks(35) + " :      13       4237  325.92\n"},
      // The closing figures count the losing spins after the last jackpot.
      {{"-p", "-s1", "-n3700", "-l"},
       kHeading + "  456  341  648 1062  945  156   30   39" + blanks(10) + " :       8       3700  462.50\n"},
      // A figure wider than its field widens the row.
      {{"-p", "-s1", "-u0", "-n200000", "-l"},
       kHeading + "  456  341  648 1062  945" + blanks(25) + " :       5     200000 40000.00\n"},
      // No jackpot: the heading alone.
      {{"-p", "-s1", "-w0", "-l"}, kHeading},
      // -l turns -m and -i off.
      {{"-p", "-s1", "-w10", "-m", "-i", "-l"}, kHeading + kFirstRow},
  };
  TempDir dir;
  for (const Case& c : cases) {
    ProgramResult result = runDravo(c.args, dir.path());
    EXPECT_EQ(result.status, 0);
    // The decoded comparison gives a readable failure; the next one holds the output to the exact
    // bytes.
    EXPECT_EQ(decoded(result.out), c.out) << c.args.size();
    EXPECT_EQ(result.out, encoded(c.out)) << c.args.size();
  }
}

TEST(JackpotLogTest, TableRowsOfALongerRun) {
  TempDir dir;
  ProgramResult result = runDravo({"-p", "-s1", "-l"}, dir.path());
  std::vector<std::string> lines = splitLines(result.out);
  // Two heading lines, 54 full rows and a last row for the 541st jackpot.
  ASSERT_EQ(lines.size(), 2 + 55u);
  EXPECT_EQ(result.out.substr(0, encoded(kHeading + kFirstRow).size()), encoded(kHeading + kFirstRow));
  EXPECT_EQ(lines[55], "  213    8   22  159  672   46   33   55  148   11 :     540      99622  184.49");
  // The last jackpot came at spin 99622 + 43 = 99665, but the row closes with all 100000 spins.
  // Nine empty cells of five blanks make the 45.
  EXPECT_EQ(lines[56], "   43" + blanks(45) + " :     541     100000  184.84");

  result = runDravo({"-p", "-s1", "-w120", "-l", "-t"}, dir.path());
  lines = splitLines(result.out);
  ASSERT_GT(lines.size(), 13u);
  // 120 jackpots fill twelve rows, at indexes 2 to 13. The average is 177.075 exactly and rounds
  // up.
  EXPECT_EQ(lines[13], "  116  634  663  150  121   60   12   52  288   15 :     120      21249  177.08");
  EXPECT_EQ(lines[14], "");  // the summary follows the full row at once
}

TEST(JackpotLogTest, BriefLayoutAndNoJackpot) {
  TempDir dir;
  // Stopping at the thousandth jackpot yields exactly one brief line: 187758 / 1000 = 187.758,
  // printed as 187.76.
  ProgramResult result = runDravo({"-p", "-s1", "-w1000", "-b"}, dir.path());
  EXPECT_EQ(result.status, 0);
  std::string brief = encoded("      1000 /     187758 = 1 /  187.76\n");
  EXPECT_EQ(result.out.substr(0, brief.size()), brief);
  std::string summaryStart = encoded("\n設定確率：1/391\n");
  // Taken from the position where the brief line ends, so anything written between it and the
  // summary fails here.
  EXPECT_EQ(result.out.substr(brief.size(), summaryStart.size()), summaryStart);

  // No brief line before the thousandth jackpot, no entry without a jackpot: the summary alone.
  result = runDravo({"-p", "-s1", "-n999", "-b"}, dir.path());
  EXPECT_EQ(result.out.substr(0, summaryStart.size()), summaryStart);
  result = runDravo({"-p", "-s1", "-w0", "-b"}, dir.path());
  EXPECT_EQ(result.out.substr(0, summaryStart.size()), summaryStart);
  result = runDravo({"-p", "-s1", "-w0"}, dir.path());
  EXPECT_EQ(result.status, 0);
  // Without -b or -t no summary is printed, so a run with no jackpot leaves standard output empty.
  EXPECT_EQ(result.out, "");
}

TEST(JackpotLogTest, ProgressLineWhileLoggingToAFile) {
  TempDir dir;
  ProgramResult result = runDravo({"-p", "-s1", "-w1000", "log.txt"}, dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  // With the log in a file, standard error carries the banner, the file notice, the settings, the
  // progress line and the closing text, in that order. Stopping at 1000 jackpots leaves one
  // progress line, with the same 187758 spins as the brief line.
  EXPECT_EQ(result.err, encoded(bannerText(false) + "ログファイル log.txt に結果を出力します.\n" + settingsText(391, 7, false) +
                                "　大当り    1000回        試行    187758回\n" + closingText(false)));
  std::vector<std::string> lines = splitLines(dir.file("log.txt"));
  ASSERT_EQ(lines.size(), 1000u);
  EXPECT_EQ(lines[0], "  456");

  // Whatever the layout; the summary of -b still goes to standard output.
  result = runDravo({"-s1", "-w1000", "-b", "brief.txt"}, dir.path());
  EXPECT_EQ(result.status, 0);
  // Without -p the same messages carry colour codes, and the file name gets a background of its
  // own.
  EXPECT_EQ(result.err,
            encoded(bannerText(true) + "\x1b[36mログファイル \x1b[46mbrief.txt\x1b[36m に結果を出力します.\x1b[0m\n" +
                    settingsText(391, 7, true) + "　\x1b[32m大当り    1000回        試行    187758回\x1b[0m\n" +
                    closingText(true)));
  // The file holds the brief line alone, free of colour codes even in a coloured run.
  EXPECT_EQ(dir.file("brief.txt"), encoded("      1000 /     187758 = 1 /  187.76\n"));
  std::string summaryStart = encoded("\n設定確率：1/391\n");
  EXPECT_EQ(result.out.substr(0, summaryStart.size()), summaryStart);
}

TEST(JackpotLogTest, ColoursOfOneRun) {
  TempDir dir;
  // Eight jackpots are enough to show all three colours. The colour does not follow the size of
  // the figure: 1062 is plain white while 945 is green and underlined.
  ProgramResult result = runDravo({"-s1", "-w8", "-m", "-i"}, dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, encoded(bannerText(true) + settingsText(391, 7, true) + closingText(true)));
  // Only the spins since the last jackpot are coloured, padding included; the number, total and
  // average stay outside the codes.
  EXPECT_EQ(result.out,
            "       1 \x1b[37m  456\x1b[0m        456  456.00\r\n"
            "       2 \x1b[37m  341\x1b[0m        797  398.50\r\n"
            "       3 \x1b[37m  648\x1b[0m       1445  481.67\r\n"
            "       4 \x1b[37m 1062\x1b[0m       2507  626.75\r\n"
            "       5 \x1b[32;4m  945\x1b[0m       3452  690.40\r\n"
            "       6 \x1b[32;4m  156\x1b[0m       3608  601.33\r\n"
            "       7 \x1b[33;4m   30\x1b[0m       3638  519.71\r\n"
            "       8 \x1b[33;4m   39\x1b[0m       3677  459.63\r\n");

  result = runDravo({"-s1", "-w10", "-l"}, dir.path());
  std::string heading = encoded(kHeading);
  ASSERT_EQ(result.out.substr(0, heading.size()), heading);  // the heading has no colour
  // Each cell opens and resets its own colour, even beside a neighbour of the same colour, and the
  // closing figures come after the last reset.
  EXPECT_EQ(result.out.substr(heading.size()),
            "\x1b[37m  456\x1b[0m\x1b[37m  341\x1b[0m\x1b[37m  648\x1b[0m\x1b[37m 1062\x1b[0m"
            "\x1b[32;4m  945\x1b[0m\x1b[32;4m  156\x1b[0m\x1b[33;4m   30\x1b[0m\x1b[33;4m   39\x1b[0m"
            "\x1b[32;4m   48\x1b[0m\x1b[32;4m   73\x1b[0m :      10       3798  379.80\r\n");
}

// Figures wider than their fields, which a short run cannot reach.
TEST(JackpotLogTest, WideFiguresWidenTheRow) {
  // Calls writeEntry directly, with every stream pointed at one output that collects into this
  // string.
  std::string captured;
  OutputStream output(&captured);
  Streams streams;
  streams.message = streams.standardOutput = streams.log = streams.info = &output;
  // Empties the colour codes, so the expected text holds figures only.
  makePlain(streams.colours);
  JackpotLog log;
  log.streams = &streams;
  // The 123456 spins of this entry overflow five places and the count of 123456789 overflows
  // eight, while 2000000000 just fills its ten. The average is 2000000000 / 123456789 = 16.20.
  JackpotEntry entry{JackpotKind::Normal, 123456, 123456789, 2000000000};

  RunSettings table;
  table.table = true;
  // tableColumn counts the cells still free in the row. With one left, this entry fills the row,
  // the closing figures follow without blanks, and the counter returns to 10.
  log.tableColumn = 1;
  EXPECT_TRUE(writeEntry(log, table, entry));
  EXPECT_EQ(log.tableColumn, 10);
  RunSettings list;
  // The same switches as -m and -i, so the second line has all the list's figures.
  list.showCount = list.showRunning = true;
  EXPECT_TRUE(writeEntry(log, list, entry));
  // Has to come before the comparison, so that buffered text reaches the string.
  output.flush();
  EXPECT_EQ(captured, "123456 :123456789 2000000000   16.20\r\n"
                      "123456789 123456 2000000000   16.20\r\n");
}

}  // namespace
