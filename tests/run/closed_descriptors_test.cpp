// The built program started with standard descriptors closed: the log file and DRAVO.INF hold
// exactly what they hold with all three open; a closed standard output is a failed write; a
// closed standard error or standard input changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run/run_control.h"
#include "test_support.h"

namespace {

const std::string kBanner = encoded(bannerText(false));
const std::string kSettings = encoded(settingsText(391, 7, false));
const std::string kClosing = encoded(closingText(false));
const std::string kLogNotice = encoded("ログファイル log.txt に結果を出力します.\n");
const std::string kInfoNotice = encoded("\nDRAVO.INF に情報を出力します.");
const std::string kCannotWriteStdout = encoded("\n標準出力 に書き込めません.\n");

// The run -p -s1 -n3000: four jackpots, none in the raised mode.
const std::string kLog = encoded("  456\n  341\n  648\n 1062\n");
const std::string kSummary = encoded(
    "\n設定確率：1/391\n総回転数：3000\n大当り回数：4\n平均はまり： 750.00\n確率変動突入数：0\n"
    "確率変動突入確率：0.0000\n確率変動からの平均連ちゃん数：0.00\n確率変動からの最大連ちゃん数：0\n"
    "確率変動からの連ちゃんシリーズ総数：0\n");

using Files = std::map<std::string, std::string>;

// Every file the run left in its directory, with its contents.
Files filesIn(const TempDir& dir) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    files[entry.path().filename().string()] = dir.file(entry.path().filename().string());
  return files;
}

struct Expected {
  int status;
  std::string out, err;
  Files files;
};

struct Command {
  const char* what;
  std::vector<std::string> args;
  Expected allOpen;
  Expected outputClosed;  // standard error still open
};

const Command kCommands[] = {
    // The log on standard output, the summary in DRAVO.INF. Standard output fails before the
    // summary is written, so DRAVO.INF stays as -T left it: created and empty.
    {"-T",
     {"-p", "-s1", "-n3000", "-T"},
     {kExitSuccess, kLog, kBanner + kSettings + kInfoNotice + kClosing, {{"DRAVO.INF", kSummary}}},
     {kExitWriteFailed, "", kBanner + kSettings + kCannotWriteStdout, {{"DRAVO.INF", ""}}}},
    // The log in a file, the summary on standard output.
    {"-t log.txt",
     {"-p", "-s1", "-n3000", "-t", "log.txt"},
     {kExitSuccess, kSummary, kBanner + kLogNotice + kSettings + kClosing, {{"log.txt", kLog}}},
     {kExitWriteFailed, "", kBanner + kLogNotice + kSettings + kCannotWriteStdout, {{"log.txt", kLog}}}},
    // Both results in files: nothing is written to standard output, so nothing fails.
    {"-T log.txt",
     {"-p", "-s1", "-n3000", "-T", "log.txt"},
     {kExitSuccess, "", kBanner + kLogNotice + kSettings + kInfoNotice + kClosing,
      {{"DRAVO.INF", kSummary}, {"log.txt", kLog}}},
     {kExitSuccess, "", kBanner + kLogNotice + kSettings + kInfoNotice + kClosing,
      {{"DRAVO.INF", kSummary}, {"log.txt", kLog}}}},
};

TEST(ClosedDescriptorsTest, ResultsGoWhereTheyGoWithAllOpen) {
  for (const Command& command : kCommands) {
    for (const std::vector<int>& closed : std::vector<std::vector<int>>{{}, {0}, {1}, {2}, {1, 2}, {0, 1, 2}}) {
      bool outClosed = false, errClosed = false;
      std::string closedNames;
      for (int fd : closed) {
        outClosed |= fd == 1;
        errClosed |= fd == 2;
        closedNames.append(" ").append(std::to_string(fd));
      }
      SCOPED_TRACE(std::string(command.what) + ", closed:" + closedNames);
      Expected expected = outClosed ? command.outputClosed : command.allOpen;
      if (errClosed) expected.err = "";

      TempDir dir;
      ProgramResult result = runDravo(command.args, dir.path(), "", 0, closed);
      EXPECT_EQ(result.status, expected.status);
      EXPECT_EQ(decoded(result.out), decoded(expected.out));
      EXPECT_EQ(result.out, expected.out);
      EXPECT_EQ(decoded(result.err), decoded(expected.err));
      EXPECT_EQ(result.err, expected.err);
      EXPECT_EQ(filesIn(dir), expected.files);
    }
  }
}

// A closed standard output fails exactly as one that cannot be written: the same messages, files
// and status as with standard output on a full device, in every layout and failing place.
TEST(ClosedDescriptorsTest, ClosedStandardOutputFailsAsAFullOne) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-s1", "-n3000000", "-m", "-i", "-T"},
                                               {"-p", "-s1", "-w120", "-l", "-t"},
                                               {"-p", "-s1", "-w2500", "-t", "log.txt"},
                                               {"-p", "-s1", "-w2500", "-B"},
                                               {"-p", "-z"}}) {
    std::string line;
    for (const std::string& arg : args) line.append(" ").append(arg);
    SCOPED_TRACE(line);
    TempDir full, closed;
    ProgramResult onFull = runDravo(args, full.path(), "/dev/full");
    ProgramResult onClosed = runDravo(args, closed.path(), "", 0, {1});
    EXPECT_EQ(onClosed.status, onFull.status);
    EXPECT_EQ(onClosed.err, onFull.err);
    EXPECT_EQ(filesIn(closed), filesIn(full));
  }
}

}  // namespace
