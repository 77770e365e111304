// dravo-study as a whole: the built program run with real command lines, its bytes compared.
#include "study/program/study_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/version.h"
#include "study_process.h"
#include "test_support.h"

namespace {

using study_test::readFile;
using study_test::runStudy;

const std::string kUsage =
    "Usage: dravo-study [--odds LIST] [--factor LIST | --pairs PAIRS] [--seeds LIST]\n"
    "                   [--spins N | --jackpots N | --period] [--threads N]\n"
    "                   [--generator machine|ideal]\n"
    "                   [--format text|json|csv] [--output FILE] [--runs FILE]\n"
    "                   [--report FILE] [--detail PAIRS] [--cells]\n"
    "                   [--progress auto|always|never]\n"
    "                   [--balls N[:M] --rotation SPINS [--yen-per-ball Y]]\n"
    "       dravo-study -h|--help|--version\n";
const std::string kTryHelp = "Try 'dravo-study --help' for more information.\n";

const std::string kRunsHeader =
    "odds,factor,seed,spins,jackpots,variations,chains_begun,chains_finished,chain_total,max_chain,"
    "longest_dry_spell,draws,counted_spins,counted_draws\n";

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// The number after `label` in dravo's summary (decoded to UTF-8).
std::string summaryValue(const std::string& summary, const std::string& label) {
  size_t at = summary.find("\n" + label);
  if (at == std::string::npos) return "missing " + label;
  size_t start = at + 1 + label.size();
  return summary.substr(start, summary.find('\n', start) - start);
}

std::vector<std::string> directoryListing(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StudyProgram, PerRunFiguresAreThoseOfDravosSummary) {
  struct Case {
    int seed, odds, factor, spins;
  };
  // Long and short odds, a factor above the odds (every raised spin wins), factor 0 (the raised
  // mode never wins), a seed with its high bit set.
  const Case cases[] = {{1, 391, 7, 100000}, {12345, 352, 10, 250000}, {65535, 4, 7, 50000},
                        {7, 999, 1, 300000}, {2, 10, 20, 20000},      {40000, 50, 0, 60000}};
  TempDir dir;
  for (const Case& c : cases) {
    std::string seed = std::to_string(c.seed), odds = std::to_string(c.odds), factor = std::to_string(c.factor),
                spins = std::to_string(c.spins);
    SCOPED_TRACE("seed " + seed + ", odds " + odds + ", factor " + factor + ", spins " + spins);
    ProgramResult study = runStudy({"--seeds", seed, "--odds", odds, "--factor", factor, "--spins", spins, "--runs",
                                    "runs.csv", "--format", "csv", "--threads", "1"},
                                   dir.path());
    ASSERT_EQ(study.status, 0) << study.err;
    std::vector<std::string> rows = split(dir.file("runs.csv"), '\n');
    ASSERT_EQ(rows.size(), 2u);
    std::vector<std::string> f = split(rows[1], ',');
    ASSERT_EQ(f.size(), 14u);
    ProgramResult dravo = runDravo({"-p", "-s" + seed, "-x" + odds, "-u" + factor, "-n" + spins, "-t"}, dir.path());
    ASSERT_EQ(dravo.status, 0);
    std::string summary = decoded(dravo.out);
    EXPECT_EQ(f[0] + "," + f[1] + "," + f[2], odds + "," + factor + "," + seed);
    EXPECT_EQ(f[3], summaryValue(summary, "総回転数："));
    EXPECT_EQ(f[4], summaryValue(summary, "大当り回数："));
    EXPECT_EQ(f[5], summaryValue(summary, "確率変動突入数："));
    EXPECT_EQ(f[6], summaryValue(summary, "確率変動からの連ちゃんシリーズ総数："));
    EXPECT_EQ(f[9], summaryValue(summary, "確率変動からの最大連ちゃん数："));
  }
}

// Every output of a study with these threads, and these options besides; the JSON without its
// speed object.
std::vector<std::string> outputsWith(const std::string& threads, const TempDir& dir,
                                     const std::vector<std::string>& more = {}) {
  std::vector<std::string> outputs;
  for (const char* format : {"text", "json", "csv"}) {
    std::vector<std::string> args{"--seeds", "0-299,1000-1099", "--odds", "50,391", "--factor", "0,7", "--spins",
                                  "20000", "--threads", threads, "--format", format, "--runs", "runs.csv",
                                  "--report", "report.html"};
    args.insert(args.end(), more.begin(), more.end());
    ProgramResult result = runStudy(args, dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    if (std::string(format) == "json") {
      nlohmann::ordered_json document = nlohmann::ordered_json::parse(result.out);
      EXPECT_EQ(document["speed"]["threads"], std::stoi(threads));
      document.erase("speed");
      result.out = document.dump();
    }
    outputs.push_back(result.out);
    outputs.push_back(dir.file("runs.csv"));
    outputs.push_back(dir.file("report.html"));
  }
  return outputs;
}

TEST(StudyProgram, OutputsAreTheSameForAnyNumberOfThreads) {
  TempDir dir;
  std::vector<std::string> one = outputsWith("1", dir);
  std::vector<std::string> eight = outputsWith("8", dir);
  ASSERT_EQ(one.size(), eight.size());
  for (size_t i = 0; i < one.size(); ++i) EXPECT_TRUE(one[i] == eight[i]) << "output " << i;
  EXPECT_EQ(split(one[1], '\n').size(), 1u + 4 * 400);
}

TEST(StudyProgram, AnIdealStudyIsTheSameForAnyNumberOfThreadsAndNotTheMachines) {
  TempDir dir;
  std::vector<std::string> one = outputsWith("1", dir, {"--generator", "ideal"});
  std::vector<std::string> eight = outputsWith("8", dir, {"--generator=ideal"});
  std::vector<std::string> machine = outputsWith("8", dir);
  ASSERT_EQ(one.size(), eight.size());
  for (size_t i = 0; i < one.size(); ++i) {
    EXPECT_TRUE(one[i] == eight[i]) << "output " << i;
    EXPECT_FALSE(one[i] == machine[i]) << "output " << i;
  }
  // The text names the generator where it is ideal, and only there.
  EXPECT_NE(one[0].find("\n  generator: ideal (std::mt19937_64), a stream of its own for each seed\n"),
            std::string::npos);
  EXPECT_EQ(machine[0].find("generator"), std::string::npos);
}

// Over all seeds, at 1,000 spins, the machine's generator fails the base-mode dry spells' scan at
// the short lengths where the seeds' first draws lie on a lattice, at 1/437 among others; the
// ideal generator at the same settings, its pieces cut at the same draws, fails nothing. Its
// streams are fixed by their seeds, so this cannot flake.
TEST(StudyProgram, AnIdealStudyPassesTheLawsWhereTheMachinesSeedingFails) {
  TempDir dir;
  std::vector<std::string> args{"--odds", "4,128,391,437,999", "--factor", "0,7,50", "--spins", "1000", "--format",
                                "json"};
  ProgramResult machine = runStudy(args, dir.path());
  args.insert(args.end(), {"--generator", "ideal"});
  ProgramResult ideal = runStudy(args, dir.path());
  ASSERT_EQ(machine.status, 0) << machine.err;
  ASSERT_EQ(ideal.status, 0) << ideal.err;
  nlohmann::ordered_json m = nlohmann::ordered_json::parse(machine.out), i = nlohmann::ordered_json::parse(ideal.out);
  EXPECT_EQ(m["options"]["generator"], "machine");
  EXPECT_EQ(i["options"]["generator"], "ideal");
  bool lattice = false;
  for (const auto& failure : m["fairness"]["failures"])
    lattice = lattice || (failure["odds"] == 437 && failure["factor"] == 7 && failure["length"] == 8);
  EXPECT_TRUE(lattice) << m["fairness"]["failures"].dump();
  EXPECT_EQ(i["fairness"]["tests"], m["fairness"]["tests"]);
  EXPECT_EQ(i["fairness"]["failures"].size(), 0u) << i["fairness"]["failures"].dump();
  ASSERT_EQ(i["studies"].size(), 15u);
  for (size_t k = 0; k < 15; ++k) {
    const auto &a = i["studies"][k], &b = m["studies"][k];
    SCOPED_TRACE("1/" + a["odds"].dump() + " factor " + a["factor"].dump());
    EXPECT_EQ(a["spins"], b["spins"]);
    EXPECT_NE(a["jackpots"], b["jackpots"]);
    EXPECT_TRUE(a["overlap"]["zero_draws"].is_null());
    // The pieces' chances are the machine's own.
    EXPECT_EQ(a["dry_spell"]["base"]["win_chance"], a["dry_spell"]["base"]["machine_win_chance"]);
    EXPECT_EQ(a["dry_spell"]["raised"]["win_chance"], a["dry_spell"]["raised"]["machine_win_chance"]);
    EXPECT_EQ(a["variation_share"]["distinct_expected"], 1.0 / 3);
    for (const char* figure : {"spins_per_jackpot", "variation_share", "mean_chain_length"})
      if (!a[figure]["z"].is_null()) {
        EXPECT_LT(std::abs(a[figure]["z"].get<double>()), 4.0) << figure;
      }
  }
}

TEST(StudyProgram, JsonHoldsEveryStudyAndCsvHasItsHeader) {
  TempDir dir;
  ProgramResult json = runStudy({"--seeds", "0-99", "--odds", "100,391", "--jackpots", "500", "--format", "json",
                                 "--output", "study.json", "--runs", "runs.csv"},
                                dir.path());
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out, "");
  nlohmann::ordered_json document = nlohmann::ordered_json::parse(dir.file("study.json"));
  ASSERT_EQ(document["studies"].size(), 2u);
  std::vector<std::string> rows = split(dir.file("runs.csv"), '\n');
  EXPECT_EQ(rows[0] + "\n", kRunsHeader);
  uint64_t spins = 0;
  for (size_t i = 1; i <= 100; ++i) spins += std::stoull(split(rows[i], ',')[3]);
  const nlohmann::ordered_json& s = document["studies"][0];
  EXPECT_EQ(s["odds"], 100);
  EXPECT_EQ(s["factor"], 7);
  EXPECT_EQ(s["runs"], 100);
  EXPECT_EQ(s["jackpots"], 100 * 500);
  EXPECT_EQ(s["spins"], spins);
  for (const char* key : {"variations", "chains_begun", "chains_finished"}) EXPECT_TRUE(s[key].is_number()) << key;
  EXPECT_EQ(document["format_version"], 4);
  EXPECT_EQ(s["period"], false);
  EXPECT_EQ(s["draws"], s["overlap"]["counted_draws"].get<uint64_t>() +
                            static_cast<uint64_t>(std::llround(s["overlap"]["repeated_draw_share"].get<double>() *
                                                               s["draws"].get<double>())));
  EXPECT_TRUE(s["overlap"]["runs_meeting_another"].is_number_integer());
  for (const char* key : {"spins_per_jackpot", "variation_share", "mean_chain_length"})
    for (const char* figure : {"observed", "expected", "long_run", "standard_error", "z"})
      EXPECT_TRUE(s[key][figure].is_number()) << key << " " << figure;
  EXPECT_DOUBLE_EQ(s["spins_per_jackpot"]["observed"].get<double>(), spins / 50000.0);
  EXPECT_DOUBLE_EQ(s["spins_per_jackpot"]["long_run"].get<double>(), 100 * (4.0 / 9 + 5.0 / 63));
  // Runs of 500 jackpots start in the base mode: more spins per jackpot than the long run.
  EXPECT_GT(s["spins_per_jackpot"]["expected"].get<double>(), s["spins_per_jackpot"]["long_run"].get<double>());
  for (const nlohmann::ordered_json* law : {&s["chain_length"], &s["dry_spell"]["base"], &s["dry_spell"]["raised"]}) {
    ASSERT_TRUE((*law)["lengths"].is_array());
    for (const char* key : {"chi_square", "p_value", "log10_p_value"}) EXPECT_TRUE((*law)[key].is_number()) << key;
    EXPECT_TRUE((*law)["degrees_of_freedom"].is_number_integer());
    for (const char* key : {"length", "z", "p_value"}) EXPECT_TRUE((*law)["largest_residual"][key].is_number()) << key;
    // The cells give the fit's figures back: every piece that ended is in them.
    uint64_t ended = 0;
    for (const auto& row : (*law)["lengths"]) ended += row["ended"].get<uint64_t>();
    EXPECT_EQ(ended, (*law)["ended"].get<uint64_t>());
  }
  EXPECT_EQ(s["chain_length"]["lengths"][0]["length"], 3);
  EXPECT_TRUE(s["dry_spell"]["base"]["rate_test"]["z"].is_number());
  EXPECT_TRUE(document["speed"]["spins_per_second"].is_number());

  ProgramResult csv = runStudy({"--seeds", "5", "--spins", "1000", "--format", "csv"}, dir.path());
  std::vector<std::string> lines = split(csv.out, '\n');
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(split(lines[0], ',').size(), split(lines[1] + " ", ',').size());
  EXPECT_EQ(lines[0].substr(0, 36), "odds,factor,period,runs,draws,spins,");
  EXPECT_NE(lines[0].find(",dry_spell.base.rate_test.p_value,"), std::string::npos);
}

TEST(StudyProgram, BadInputIsNamedAsGnuToolsDoAndNothingIsWritten) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--odds", "3"}, "--odds: '3' is not a whole number from 4 to 999"},
      {{"--odds", "391,1000"}, "--odds: '1000' is not a whole number from 4 to 999"},
      {{"--factor", "7-"}, "--factor: '' is not a whole number from 0 to 32767"},
      {{"--seeds", "10-1"}, "--seeds: the range '10-1' runs backwards"},
      {{"--seeds", "1,,2"}, "--seeds: empty item in the list '1,,2'"},
      {{"--seeds", "65536"}, "--seeds: '65536' is not a whole number from 0 to 65535"},
      {{"--spins", "0"}, "--spins: '0' is not a whole number from 1 to 4294967296"},
      {{"--spins", "4294967297"}, "--spins: '4294967297' is not a whole number from 1 to 4294967296"},
      {{"--jackpots", "-5"}, "--jackpots: '-5' is not a whole number from 1 to 2147483647"},
      {{"--spins", "10", "--jackpots", "10"}, "options '--spins' and '--jackpots' are mutually exclusive"},
      {{"--period", "--spins", "10"}, "options '--period' and '--spins' are mutually exclusive"},
      {{"--threads", "0"}, "--threads: '0' is not a whole number from 1 to 1024"},
      {{"--format", "xml"}, "--format: 'xml' is not one of text, json, csv"},
      {{"--progress", "sometimes"}, "--progress: 'sometimes' is not one of auto, always, never"},
      {{"--factor", "0-3", "--jackpots", "10"},
       "--factor 0 with --jackpots: the raised mode never wins, so a run could never reach its jackpots"},
      {{"--runs", "out.txt"}, "--output 'out.txt' and --runs 'out.txt' are the same file"},
      {{"--sx"}, "unrecognized option '--sx'"},
      {{"--s", "100"}, "option '--s' is ambiguous; possibilities: '--seeds' '--spins'"},
      {{"extra"}, "extra operand 'extra'"},
      {{"--odds"}, "option '--odds' requires an argument"},
      {{"--odds", "3", "--odds", "391", "--seeds", "x"}, "--seeds: 'x' is not a whole number from 0 to 65535"},
  };
  for (const auto& [args, message] : cases) {
    TempDir dir;
    std::vector<std::string> command = args;
    command.insert(command.begin(), {"--output", "out.txt"});
    ProgramResult result = runStudy(command, dir.path());
    SCOPED_TRACE(message);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "dravo-study: " + message + "\n" + kTryHelp);
    EXPECT_TRUE(directoryListing(dir.path()).empty());
  }
}

TEST(StudyProgram, UnwritableOutputsAreNamedAndLeaveNoFile) {
  TempDir dir;
  for (const char* option : {"--output", "--runs", "--report"}) {
    ProgramResult result = runStudy({"--seeds", "1", "--report", "ok.html", option, "missing/out"}, dir.path());
    EXPECT_EQ(result.status, 1) << option;
    EXPECT_EQ(result.err, "dravo-study: cannot create 'missing/out': No such file or directory\n");
    EXPECT_TRUE(directoryListing(dir.path()).empty());
  }
  ProgramResult full = runStudy({"--seeds", "1", "--spins", "100", "--runs", "runs.csv"}, dir.path(), "/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "dravo-study: cannot write standard output: No space left on device\n");
  ProgramResult help = runStudy({"--help"}, dir.path(), "/dev/full");
  EXPECT_EQ(help.status, 1);
}

// Started with standard output or error closed, the study still writes its result files as with
// both open (no file takes their numbers), and a closed standard output is one that cannot be
// written.
TEST(StudyProgram, ClosedStandardDescriptorsLendNoResultFile) {
  TempDir dir;
  auto run = [&](const std::string& redirections) {
    std::string command = "cd '" + dir.path() + "' && '" + DRAVO_STUDY_BINARY +
                          "' --seeds 1-5 --spins 2000 --runs runs.csv " + redirections;
    return waitForChild(startChild([&] { return execProgram("/bin/sh", {"-c", command}); }));
  };
  ASSERT_EQ(run("--output all.txt >/dev/null 2>/dev/null"), 0);
  const std::string results = dir.file("all.txt"), runs = dir.file("runs.csv");
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(run("--output out.txt >&- 2>&-"), 0);
  EXPECT_EQ(dir.file("out.txt"), results);
  EXPECT_EQ(dir.file("runs.csv"), runs);
  EXPECT_EQ(run(">&- 2>err.txt"), 1);
  EXPECT_EQ(dir.file("err.txt"), "dravo-study: cannot write standard output: Bad file descriptor\n");
  EXPECT_EQ(dir.file("runs.csv"), runs);
  EXPECT_EQ(run(">out.txt 2>&- <&-"), 0);
  EXPECT_EQ(dir.file("out.txt"), results);
}

// Named temporary files, as on a file system without unnamed ones, so that a file left behind
// shows in the folder.
bool withoutUnnamedFiles(study::FaultPoint point) { return point == study::FaultPoint::UnnamedFile; }
// And runs that never look at an interruption, so that only a second signal ends the program.
bool withoutUnnamedFilesDeaf(study::FaultPoint point) {
  return point == study::FaultPoint::UnnamedFile || point == study::FaultPoint::StopUnseen;
}

TEST(StudyProgram, AnInterruptedStudyStopsAndLeavesNoFile) {
  struct Case {
    std::vector<std::string> study;
    std::vector<int> signals;
    int status;
    bool deaf = false;  // the runs never look at an interruption (StopUnseen)
  };
  // Hours of work: all seeds at 2^32 spins.
  const std::vector<std::string> endless = {"--spins", "4294967296", "--threads", "2"};
  const Case cases[] = {{endless, {SIGINT}, 130},
                        {endless, {SIGTERM}, 143},
                        {endless, {SIGHUP}, 129},
                        {endless, {SIGPIPE}, 141},
                        // Runs that a first signal cannot stop: the second ends the program at
                        // once, and still removes the temporary files.
                        {endless, {SIGINT, SIGINT}, 130, true},
                        {endless, {SIGTERM, SIGHUP}, 129, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("signal " + std::to_string(c.signals[0]) + " x" + std::to_string(c.signals.size()));
    TempDir dir, logs;
    std::vector<std::string> args = c.study;
    args.insert(args.end(), {"--output", "out.json", "--runs", "runs.csv", "--report", "report.html"});
    pid_t pid = study_test::startStudyWithFaults(args, dir.path(), logs.path() + "/out", logs.path() + "/err",
                                                 c.deaf ? withoutUnnamedFilesDeaf : withoutUnnamedFiles);
    // Once the temporary files exist, the runs are under way.
    while (directoryListing(dir.path()).size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int signal : c.signals) {
      // Apart, so that the second is not merged into the first while it is pending.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ::kill(pid, signal);
    }
    EXPECT_EQ(waitForChild(pid), c.status);
    // A reader that has gone is left in silence.
    bool said = c.signals.size() == 1 && c.signals[0] != SIGPIPE;
    EXPECT_EQ(readFile(logs.path() + "/err"), said ? "dravo-study: interrupted\n" : "");
    EXPECT_TRUE(directoryListing(dir.path()).empty());
  }
}

// The progress bar on a pipe whose reader has gone (... 2>&1 | head -c 200): SIGPIPE ends the
// study as an interruption does.
TEST(StudyProgram, AClosedPipeEndsTheStudyAndLeavesNoFile) {
  TempDir dir, logs;
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  pid_t pid = study_test::startStudy({"--spins", "4294967296", "--progress", "always", "--output", "res.txt"},
                                     dir.path(), logs.path() + "/out", logs.path() + "/err", [&] {
                                       ::dup2(ends[1], 2);
                                       ::close(ends[0]);
                                       ::close(ends[1]);
                                     });
  ::close(ends[1]);
  char start[200];
  size_t got = 0;
  while (got < sizeof start) {
    ssize_t n = ::read(ends[0], start + got, sizeof start - got);
    ASSERT_GT(n, 0);
    got += static_cast<size_t>(n);
  }
  ::close(ends[0]);
  EXPECT_EQ(waitForChild(pid), 141);
  EXPECT_TRUE(directoryListing(dir.path()).empty());
}

// Faults injected into the study: the point where each fails, and how many times it has been
// asked (the threads ask at once).
std::atomic<int> faultsAsked{0};
template <study::FaultPoint kPoint, int kFirstFailing>
bool failFrom(study::FaultPoint point) {
  return point == kPoint && faultsAsked.fetch_add(1) + 1 >= kFirstFailing;
}

// The memory of every second thread to ask: in each study the first gets it, the second does not,
// and no more are made.
bool memoryForOneThreadOfTwo(study::FaultPoint point) {
  return point == study::FaultPoint::RunMemory && faultsAsked.fetch_add(1) % 2 == 1;
}

TEST(StudyProgram, ThreadsThatCannotStartLeaveTheSameResults) {
  TempDir dir;
  const std::vector<std::string> study = {"--seeds", "0-299", "--odds", "50,391", "--spins", "20000",
                                          "--runs", "runs.csv", "--progress", "never"};
  std::vector<std::string> oneThread = study;
  oneThread.insert(oneThread.end(), {"--threads", "1"});
  ProgramResult one = runStudy(oneThread, dir.path());
  ASSERT_EQ(one.status, 0) << one.err;
  const std::string oneRuns = dir.file("runs.csv");
  std::vector<std::string> eightThreads = study;
  eightThreads.insert(eightThreads.end(), {"--threads", "8"});
  // None of the seven other threads starts; the first two do and the rest do not; only the first
  // gets its memory.
  for (study::FaultHook hook : {&failFrom<study::FaultPoint::ThreadStart, 1>, &failFrom<study::FaultPoint::ThreadStart, 3>,
                                &memoryForOneThreadOfTwo}) {
    faultsAsked = 0;
    ProgramResult fewer = runStudy(eightThreads, dir.path(), "", hook);
    EXPECT_EQ(fewer.status, 0) << fewer.err;
    EXPECT_EQ(fewer.err, "");
    EXPECT_TRUE(fewer.out == one.out);
    EXPECT_TRUE(dir.file("runs.csv") == oneRuns);
  }
}

TEST(StudyProgram, MemoryThatRunsOutEndsTheStudyWithAMessage) {
  // On every thread of the runs, the last one too, and for the results' texts.
  for (study::FaultHook hook : {&failFrom<study::FaultPoint::RunMemory, 1>, &failFrom<study::FaultPoint::ReportMemory, 1>}) {
    TempDir dir;
    ASSERT_TRUE(std::system(("echo old > '" + dir.path() + "/runs.csv'").c_str()) == 0);
    faultsAsked = 0;
    ProgramResult result = runStudy({"--seeds", "0-99", "--spins", "2000", "--threads", "4", "--output", "out.txt",
                                     "--runs", "runs.csv", "--report", "report.html", "--progress", "never"},
                                    dir.path(), "", hook);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "dravo-study: out of memory\n");
    EXPECT_EQ(directoryListing(dir.path()), std::vector<std::string>{"runs.csv"});
    EXPECT_EQ(dir.file("runs.csv"), "old\n");
  }
}

// A map of more than 100 settings: the text a line a setting and then the failures, the JSON
// without the cells but with --cells, the report with the atlas and --detail's sections alone; a
// map of 100 is written in full.
TEST(StudyProgram, AMapOfMoreThan100SettingsIsWrittenCompactly) {
  TempDir dir;
  const std::vector<std::string> map = {"--seeds", "0-3", "--spins", "200", "--odds", "4-104", "--factor", "1"};
  auto run = [&](std::vector<std::string> more) {
    std::vector<std::string> args = map;
    args.insert(args.end(), more.begin(), more.end());
    ProgramResult result = runStudy(args, dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
  };
  std::vector<std::string> lines = split(run({"--report", "map.html", "--detail", "4:1,50:1"}), '\n');
  ASSERT_GT(lines.size(), 104u);
  EXPECT_EQ(lines[0], "101 settings, each 4 runs of 200 spins: a line a setting, its worst");
  EXPECT_EQ(lines[1].substr(0, 32), "adjusted p-value (Holm over all ");
  EXPECT_EQ(lines[2], "  setting         adjusted  worst test");
  EXPECT_EQ(lines[3].substr(0, 18), "  1/4 factor 1    ");
  EXPECT_EQ(lines[103].substr(0, 18), "  1/104 factor 1  ");
  EXPECT_EQ(lines[104], "");
  EXPECT_EQ(lines[105].substr(0, 10), "fairness: ");
  std::string page = dir.file("map.html");
  EXPECT_NE(page.find("<h2>The atlas</h2>"), std::string::npos);
  EXPECT_NE(page.find("<section class=\"study\" id=\"study-4-1\">"), std::string::npos);
  EXPECT_NE(page.find("<section class=\"study\" id=\"study-50-1\">"), std::string::npos);
  EXPECT_EQ(page.find("id=\"study-5-1\""), std::string::npos);
  for (bool cells : {false, true}) {
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(run(cells ? std::vector<std::string>{"--format", "json", "--cells"}
                                                                              : std::vector<std::string>{"--format", "json"}));
    EXPECT_EQ(document["options"]["cells"], cells);
    ASSERT_EQ(document["studies"].size(), 101u);
    for (const auto& study : document["studies"]) {
      EXPECT_EQ(study["chain_length"].contains("lengths"), cells);
      EXPECT_EQ(study["dry_spell"]["base"].contains("lengths"), cells);
      EXPECT_TRUE(study["dry_spell"]["base"].contains("p_value"));
      EXPECT_TRUE(study["verdict"]["tests"].is_number());
    }
  }
  const std::vector<std::string> full = {"--seeds", "0-3", "--spins", "200", "--odds", "4-103", "--factor", "1"};
  ProgramResult hundred = runStudy(full, dir.path());
  EXPECT_EQ(hundred.out.substr(0, 30), "odds 1/4, factor 1: 4 runs of ");
  nlohmann::ordered_json document = nlohmann::ordered_json::parse(runStudy([&] {
    std::vector<std::string> args = full;
    args.insert(args.end(), {"--format", "json"});
    return args;
  }(), dir.path()).out);
  EXPECT_FALSE(document["options"].contains("cells"));
  EXPECT_TRUE(document["studies"][0]["chain_length"].contains("lengths"));
}

TEST(StudyProgram, HelpAndVersion) {
  TempDir dir;
  ProgramResult version = runStudy({"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out,
            std::string("dravo-study (dravo) ") + kDravoVersion + "\n"
            "Copyright (C) 2026 The dravo developers\n"
            "License: MIT License\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");
  for (const char* option : {"--help", "-h"}) {
    ProgramResult help = runStudy({option, "--odds", "2"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.substr(0, kUsage.size() + 1), kUsage + "\n");
    EXPECT_EQ(help.err, "");
    for (const std::string& line : split(help.out, '\n')) EXPECT_LE(line.size(), 80u) << line;
  }
  ProgramResult sp = runStudy({"--sp", "100", "--seeds=1", "--format=csv"}, dir.path());
  ProgramResult spins = runStudy({"--spins", "100", "--seeds", "1", "--format", "csv"}, dir.path());
  EXPECT_EQ(sp.status, 0) << sp.err;
  EXPECT_EQ(sp.out, spins.out);
}

}  // namespace

namespace {

TEST(StudyProgram, PairsCompareEachSettingWithTheFirst) {
  TempDir dir;
  ProgramResult json =
      runStudy({"--pairs", "352:7,391:10,352:10", "--seeds", "0-99", "--spins", "2000", "--format", "json"}, dir.path());
  ASSERT_EQ(json.status, 0) << json.err;
  nlohmann::json document = nlohmann::json::parse(json.out);
  ASSERT_EQ(document["studies"].size(), 3u);
  EXPECT_EQ(document["studies"][1]["odds"], 391);
  ASSERT_EQ(document["comparisons"].size(), 2u);
  const auto& c = document["comparisons"][0];
  EXPECT_EQ(c["against_odds"], 352);
  EXPECT_EQ(c["against_factor"], 7);
  const auto& d = c["spins_per_jackpot_difference"];
  EXPECT_NEAR(d["long_run"].get<double>(), 391 * (4.0 / 9 + 5.0 / 90) - 352 * (4.0 / 9 + 5.0 / 63), 1e-9);
  const auto& a = document["studies"][1]["spins_per_jackpot"], &b = document["studies"][0]["spins_per_jackpot"];
  EXPECT_DOUBLE_EQ(d["observed"].get<double>(), a["observed"].get<double>() - b["observed"].get<double>());
  // Other odds: the same draws win at other spins, and the pairs hardly correlate, so the paired
  // error is about that of two independent studies.
  const double independent = std::hypot(a["standard_error"].get<double>(), b["standard_error"].get<double>());
  EXPECT_LT(std::abs(d["correlation"].get<double>()), 0.3);
  EXPECT_NEAR(d["standard_error"].get<double>() / independent, 1.0, 0.25);
  // The same odds: the same draws win in the base mode, and the paired error is far smaller.
  const auto& same = document["comparisons"][1]["spins_per_jackpot_difference"];
  const auto& e = document["studies"][2]["spins_per_jackpot"];
  EXPECT_GT(same["correlation"].get<double>(), 0.8);
  EXPECT_LT(same["standard_error"].get<double>(), 0.5 * std::hypot(e["standard_error"].get<double>(), b["standard_error"].get<double>()));
}

}  // namespace

namespace {

bool hasLine(const std::string& text, const std::string& line) { return text.find("\n" + line + "\n") != std::string::npos; }

// Three runs at factor 0: too few dry spells for a chi-square bin, yet a rate test; a raised
// mode that never wins; no chain at all. Each test made is printed, each one not made says why,
// and Kaplan-Meier past the longest piece has nothing to estimate from.
TEST(StudyProgram, TextPrintsEveryTestMadeAndWhyTheOthersWereNot) {
  TempDir dir;
  ProgramResult text = runStudy({"--seeds", "0-2", "--odds", "999", "--factor", "0", "--spins", "1000"}, dir.path());
  ASSERT_EQ(text.status, 0) << text.err;
  for (const char* line : {
           "  fit: not tested, no chain reached length 3",
           "  largest residual: not tested, no chain reached length 3",
           "  n = 5                             \u2014       0.407407",
           "  n = 999                    0.500000       0.379736",
           "  n = 1998                          \u2014       0.144059",
           // Lines past 80 columns go on, indented, on the next.
           "  fit: not tested, the lengths expect 2.74 dry spells to end in all,\n    fewer than the 5 of a bin",
           "  win chance: z -0.45, p-value 0.9655",
           "  largest residual: not tested, no length expects 5 or more",
           "  fit: not tested, the mode never wins, so no length has any chance to end",
           "  win chance: not tested, the mode never wins,\n    so no length has any chance to end",
           "  variation share            0.5000       0.3333        0.333     0.50",
           "  (these z-scores stand alone, outside the tests the fairness line corrects)",
           "fairness: 2 tests, Holm-corrected at 5%: none fails",
       })
    EXPECT_TRUE(hasLine(text.out, line)) << line << "\nin\n" << text.out;

  // The whole period: its draws in one figure, with what it leaves out; the figures to the place
  // of their standard error's third significant figure.
  ProgramResult period = runStudy({"--period", "--threads", "2"}, dir.path());
  ASSERT_EQ(period.status, 0) << period.err;
  EXPECT_TRUE(hasLine(period.out, "  draws 2147483645: each draw of the 2^31-draw period once,\n    but the 3 before its start"))
      << period.out;
  EXPECT_EQ(period.out.find("2147483648"), std::string::npos);
  EXPECT_EQ(period.out.find("-0.00"), std::string::npos);
  EXPECT_TRUE(hasLine(period.out, "  variation share          0.333370     0.333333     0.000147     0.25")) << period.out;
}

}  // namespace

// The text on an 80-column terminal: no line wider, and each study's section opening with its
// answers in words, the balance's among them; --pairs answers which setting pays more often.
TEST(StudyProgram, TextFitsEightyColumnsAndAnswersFirst) {
  TempDir dir;
  ProgramResult text = runStudy({"--pairs", "352:7,391:10", "--seeds", "0-99", "--spins", "3000", "--balls",
                                 "1500:2000", "--rotation", "18.5"},
                                dir.path());
  ASSERT_EQ(text.status, 0) << text.err;
  std::vector<std::string> lines = split(text.out, '\n');
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
  size_t sections = 0;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind("odds 1/", 0) != 0) continue;
    ++sections;
    EXPECT_EQ(lines[i + 1].substr(0, 24), "  A jackpot comes every ") << lines[i];
  }
  EXPECT_EQ(sections, 2u);
  EXPECT_NE(text.out.find("\n  nights ahead: "), std::string::npos);
  EXPECT_NE(text.out.find("\n1/352 factor 7 pays a jackpot more often than 1/391 factor 10: every "), std::string::npos);
}
