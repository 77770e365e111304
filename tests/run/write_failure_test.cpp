// Results that cannot be written: the built program with its log, its summary or standard output
// on a full device or past the file-size limit, standard error failing alone, and a broken pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "run/run_control.h"
#include "child_process.h"
#include "test_support.h"

namespace {

const std::string kBanner = encoded(
    "ＯＲＢＥＬＡ【ゾルテア】番外編３：ＣＲバルミオン\n"
    "ｄｒａｖｏ：確率変動機能付きデジパチのシミュレーター\n\n");
const std::string kSettings = encoded("設定確率＝1/391  確率変動時ＵＰ倍率＝7\n\n");
const std::string kLogNotice = encoded("ログファイル out.log に結果を出力します.\n");
const std::string kInfoNotice = encoded("\nDRAVO.INF に情報を出力します.");
const std::string kClosing = encoded("\n\a終了しました.\n");
const std::string kFirstProgress = encoded("　大当り    1000回        試行    187758回\n");
const std::string kSecondProgress = encoded("　大当り    2000回        試行    404791回\n");
const std::string kThirdProgress = encoded("　大当り    3000回        試行    606401回\n");

std::string cannotWrite(const std::string& what) { return encoded("\n" + what + " に書き込めません.\n"); }

// What the program is started with besides its descriptors: SIGPIPE as `sigpipe` (SIG_DFL or
// SIG_IGN), SIGXFSZ at its default, the largest file it may write (0: no limit), and whether it
// may run on one processor only or on all of ours.
struct Start {
  void (*sigpipe)(int) = SIG_DFL;
  rlim_t fileLimit = 0;
  bool oneProcessor = false;
};

// Runs the built program in `directory` with standard output and standard error on the given
// descriptors, started as `start` says; returns the status, 128 + signal when a signal ended it.
int runWithFds(const std::vector<std::string>& args, const std::string& directory, int outFd, int errFd,
               const Start& start = {}) {
  return waitForChild(startChild([&] {
    ::signal(SIGPIPE, start.sigpipe);
    ::signal(SIGXFSZ, SIG_DFL);
    if (start.fileLimit != 0) {
      rlimit limit{start.fileLimit, start.fileLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 126;
    }
    if (start.oneProcessor) {
      cpu_set_t ours, one;
      CPU_ZERO(&one);
      if (::sched_getaffinity(0, sizeof ours, &ours) != 0) return 126;
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &ours)) {
          CPU_SET(cpu, &one);
          break;
        }
      if (::sched_setaffinity(0, sizeof one, &one) != 0) return 126;
    }
    if (::chdir(directory.c_str()) != 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) return 126;
    return execProgram(DRAVO_BINARY, args);
  }));
}

int openFile(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  return fd;
}

// Each failing place, with a run long enough to fill the 64 KiB buffer many times over, and a
// short one whose few bytes fail only at the last flush or the close.
TEST(WriteFailureTest, FullDeviceStopsTheRunWithStatusThree) {
  const std::vector<std::string> longRun = {"-p", "-s1", "-n3000000", "-m", "-i"};
  const std::vector<std::string> shortRun = {"-p", "-s1", "-w3"};
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* fullStdout;  // standard output is /dev/full
    std::string link;        // this name in the run's directory links to /dev/full
    std::string err;
  } cases[] = {
      {"stdout, long", longRun, "/dev/full", "", kBanner + kSettings + cannotWrite("標準出力")},
      {"stdout, short", shortRun, "/dev/full", "", kBanner + kSettings + cannotWrite("標準出力")},
      // The progress line of the thousandth jackpot is out before the log's buffer first fills.
      {"log, long", longRun, nullptr, "out.log",
       kBanner + kLogNotice + kSettings + kFirstProgress + cannotWrite("out.log")},
      {"log, short", shortRun, nullptr, "out.log", kBanner + kLogNotice + kSettings + cannotWrite("out.log")},
      {"summary, long", longRun, nullptr, "DRAVO.INF", kBanner + kSettings + kInfoNotice + cannotWrite("DRAVO.INF")},
      {"summary, short", shortRun, nullptr, "DRAVO.INF",
       kBanner + kSettings + kInfoNotice + cannotWrite("DRAVO.INF")},
      // The log goes to a file and is whole; the summary on standard output fails at the end.
      {"summary on stdout, log to a file", {"-p", "-s1", "-w3", "-t", "out.log"}, "/dev/full", "",
       kBanner + kLogNotice + kSettings + cannotWrite("標準出力")},
      // A log that fails only at its last flush stops the run before the summary, on standard
      // output or in DRAVO.INF, as one that fails during the spins does.
      {"log, short, summary on stdout", {"-p", "-s1", "-w3", "-t"}, nullptr, "out.log",
       kBanner + kLogNotice + kSettings + cannotWrite("out.log")},
      {"log, short, summary to a file", {"-p", "-s1", "-w3", "-T"}, nullptr, "out.log",
       kBanner + kLogNotice + kSettings + cannotWrite("out.log")},
      {"stdout, short, summary to a file", {"-p", "-s1", "-w3", "-T"}, "/dev/full", "",
       kBanner + kSettings + cannotWrite("標準出力")},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    bool summaryFails = c.link == "DRAVO.INF";
    if (!c.link.empty()) args.push_back(summaryFails ? "-T" : c.link);
    TempDir dir;
    if (!c.link.empty()) {
      ASSERT_EQ(::symlink("/dev/full", (dir.path() + "/" + c.link).c_str()), 0);
    }
    ProgramResult result = runDravo(args, dir.path(), c.fullStdout != nullptr ? c.fullStdout : "");
    EXPECT_EQ(result.status, kExitWriteFailed);
    EXPECT_EQ(decoded(result.err), decoded(c.err));
    EXPECT_EQ(result.err, c.err);
    if (summaryFails) {
      // The log on standard output is whole: the same as with a summary file that works.
      TempDir good;
      ProgramResult reference = runDravo(args, good.path());
      EXPECT_EQ(reference.status, 0);
      EXPECT_EQ(result.out, reference.out);
    } else {
      EXPECT_EQ(result.out, "");
    }
    if (c.link.empty() && dir.exists("out.log")) {
      EXPECT_EQ(dir.file("out.log"), encoded("  456\n  341\n  648\n"));
    }
    if (!summaryFails && dir.exists("DRAVO.INF")) {
      EXPECT_EQ(dir.file("DRAVO.INF"), "");  // the run stopped before the summary
    }
  }
}

// A log that grows past the file-size limit (ulimit -f) fails as on a full disk, on one processor
// and on many (where the run is shared among threads): the file holds the complete log's first
// bytes up to the limit, and the run stops with its message after the same progress lines.
TEST(WriteFailureTest, FileSizeLimitStopsTheRunWithStatusThree) {
  constexpr rlim_t kLimit = 100 * 1024;
  const std::string err = kBanner + kLogNotice + kSettings + kFirstProgress + kSecondProgress + kThirdProgress +
                          cannotWrite("out.log");
  // The longer run is long enough to be shared.
  for (const char* spins : {"-n3000000", "-n40000000"})
    for (bool oneProcessor : {true, false}) {
      SCOPED_TRACE(std::string(spins) + (oneProcessor ? " on one processor" : " on every processor"));
      std::vector<std::string> args = {"-p", "-s1", spins, "-m", "-i", "out.log"};
      TempDir complete;
      ASSERT_EQ(runDravo(args, complete.path()).status, 0);
      std::string log = complete.file("out.log");
      ASSERT_GT(log.size(), kLimit);

      TempDir dir;
      int out = openFile(dir.path() + "/stdout", O_WRONLY | O_CREAT | O_TRUNC);
      int errFd = openFile(dir.path() + "/stderr", O_WRONLY | O_CREAT | O_TRUNC);
      int status = runWithFds(args, dir.path(), out, errFd, {.fileLimit = kLimit, .oneProcessor = oneProcessor});
      ::close(out);
      ::close(errFd);
      EXPECT_EQ(status, kExitWriteFailed);
      EXPECT_EQ(decoded(dir.file("stderr")), decoded(err));
      EXPECT_EQ(dir.file("stderr"), err);
      EXPECT_EQ(dir.file("stdout"), "");
      EXPECT_TRUE(dir.file("out.log") == log.substr(0, kLimit)) << "the log is not the complete one's first bytes";
    }
}

// Nowhere is left to report a failure of standard error, and the results are intact.
TEST(WriteFailureTest, StandardErrorFailingAloneChangesNothing) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-p", "-s1", "-n300000", "-m", "-i", "-t"}, {"-p", "-s1", "-w2500", "-T", "out.log"}}) {
    TempDir dir;
    ProgramResult reference = runDravo(args, dir.path());
    ASSERT_EQ(reference.status, 0);
    std::string referenceLog = dir.file("out.log");

    TempDir failing;
    int out = openFile(failing.path() + "/stdout", O_WRONLY | O_CREAT | O_TRUNC);
    int full = openFile("/dev/full", O_WRONLY);
    EXPECT_EQ(runWithFds(args, failing.path(), out, full), 0);
    ::close(out);
    ::close(full);
    EXPECT_EQ(failing.file("stdout"), reference.out);
    EXPECT_EQ(failing.file("out.log"), referenceLog);
    EXPECT_EQ(failing.file("DRAVO.INF"), dir.file("DRAVO.INF"));
  }
}

// A reader that has gone ends the program by SIGPIPE, as it ends any program; when SIGPIPE is
// ignored the write fails instead and is reported.
TEST(WriteFailureTest, BrokenPipe) {
  for (bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE by default");
    TempDir dir;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ::close(pipeFds[0]);
    int err = openFile(dir.path() + "/stderr", O_WRONLY | O_CREAT | O_TRUNC);
    int status = runWithFds({"-p", "-s1", "-w3"}, dir.path(), pipeFds[1], err, {.sigpipe = ignored ? SIG_IGN : SIG_DFL});
    ::close(pipeFds[1]);
    ::close(err);
    if (ignored) {
      EXPECT_EQ(status, kExitWriteFailed);
      EXPECT_EQ(dir.file("stderr"), kBanner + kSettings + cannotWrite("標準出力"));
    } else {
      EXPECT_EQ(status, 128 + SIGPIPE);
      EXPECT_EQ(dir.file("stderr"), kBanner + kSettings);
    }
  }
}

// A run that completes still ends with its closing message and status 0.
TEST(WriteFailureTest, WorkingStreamsEndWithTheClosingMessage) {
  TempDir dir;
  ProgramResult result = runDravo({"-p", "-s1", "-w3", "-T", "out.log"}, dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, kBanner + kLogNotice + kSettings + kInfoNotice + kClosing);
  EXPECT_EQ(dir.file("out.log"), encoded("  456\n  341\n  648\n"));
}

}  // namespace
