// dravo-study's outputs as the built program writes them: what each kind of target becomes, the
// outputs refused before anything is played, and a set of files delivered whole or not at all.
#include "study/outputs/output_files.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "study_process.h"
#include "test_support.h"

namespace {

using study_test::readFile;
using study_test::runStudy;

const std::vector<std::string> kStudy = {"--seeds", "1-20", "--spins", "2000", "--progress", "never"};
// Hours of play: a test that gets an answer at all got it before the play.
const std::vector<std::string> kEndlessStudy = {"--spins", "4294967296", "--progress", "never"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Every entry of the folder and what it is, its mode and its content, for before and after.
std::string folderState(const std::string& path) {
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
    struct stat st;
    ::lstat(entry.path().c_str(), &st);
    std::string text = entry.path().lexically_relative(path).string();
    text += ' ';
    text += std::to_string(st.st_mode);
    if (S_ISREG(st.st_mode)) {
      text += ' ';
      text += readFile(entry.path());
    }
    entries.push_back(text);
  }
  std::sort(entries.begin(), entries.end());
  std::string state;
  for (const std::string& entry : entries) state += entry + "\n";
  return state;
}

mode_t modeOf(const std::string& path, bool follow = true) {
  struct stat st;
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return 0;
  return st.st_mode;
}

// The outputs the study writes into plain new files: the reference for every other target.
struct Expected {
  std::string results, runs, report;
};

Expected expectedOutputs() {
  TempDir dir;
  ProgramResult result =
      runStudy(with(kStudy, {"--output", "o.txt", "--runs", "r.csv", "--report", "p.html"}), dir.path());
  EXPECT_EQ(result.status, 0) << result.err;
  return {dir.file("o.txt"), dir.file("r.csv"), dir.file("p.html")};
}

TEST(OutputFiles, EachKindOfTargetGetsTheResultsAndStaysWhatItIs) {
  const Expected expected = expectedOutputs();
  ASSERT_FALSE(expected.results.empty());
  struct Case {
    std::string what;
    std::function<void(const std::string& dir)> before;
    std::vector<std::string> args;
    std::function<void(const std::string& dir, const ProgramResult&)> after;
  };
  auto write = [](const std::string& path, const std::string& text, mode_t mode = 0644) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    ::chmod(path.c_str(), mode);
  };
  const std::string longName = std::string(250, 'n') + ".txt";
  const Case cases[] = {
      {"a symbolic link: its target is written, the link stays",
       [&](const std::string& d) {
         ::mkdir((d + "/sub").c_str(), 0755);
         write(d + "/sub/target.txt", "old\n");
         ASSERT_EQ(::symlink("sub/target.txt", (d + "/link.txt").c_str()), 0);
       },
       {"--output", "link.txt"},
       [&](const std::string& d, const ProgramResult&) {
         EXPECT_TRUE(S_ISLNK(modeOf(d + "/link.txt", false)));
         EXPECT_EQ(readFile(d + "/sub/target.txt"), expected.results);
       }},
      {"a link to a name yet to be made makes its target",
       [](const std::string& d) {
         ::mkdir((d + "/sub").c_str(), 0755);
         ASSERT_EQ(::symlink("sub/made.csv", (d + "/link.csv").c_str()), 0);
       },
       {"--runs", "link.csv"},
       [&](const std::string& d, const ProgramResult&) {
         EXPECT_TRUE(S_ISLNK(modeOf(d + "/link.csv", false)));
         EXPECT_EQ(readFile(d + "/sub/made.csv"), expected.runs);
       }},
      {"a 0600 file and a 0640 one keep their modes",
       [&](const std::string& d) {
         write(d + "/private.txt", "old\n", 0600);
         write(d + "/group.html", "old\n", 0640);
       },
       {"--output", "private.txt", "--report", "group.html"},
       [&](const std::string& d, const ProgramResult&) {
         EXPECT_EQ(modeOf(d + "/private.txt"), S_IFREG | 0600);
         EXPECT_EQ(modeOf(d + "/group.html"), S_IFREG | 0640);
         EXPECT_EQ(readFile(d + "/private.txt"), expected.results);
         EXPECT_EQ(readFile(d + "/group.html"), expected.report);
       }},
      {"'-' is standard output, for the results and the runs", [](const std::string&) {},
       {"--output", "-"},
       [&](const std::string&, const ProgramResult& r) { EXPECT_EQ(r.out, expected.results); }},
      {"--runs '-' with the results in a file", [](const std::string&) {},
       {"--runs", "-", "--output", "o.txt"},
       [&](const std::string& d, const ProgramResult& r) {
         EXPECT_EQ(r.out, expected.runs);
         EXPECT_EQ(readFile(d + "/o.txt"), expected.results);
       }},
      {"/dev/stdout is standard output, not a file to replace", [](const std::string&) {},
       {"--output", "/dev/stdout"},
       [&](const std::string&, const ProgramResult& r) { EXPECT_EQ(r.out, expected.results); }},
      {"a name of 254 bytes, made and then replaced",
       [&](const std::string& d) { ASSERT_EQ(runStudy(with(kStudy, {"--output", longName}), d).status, 0); },
       {"--output", longName},
       [&](const std::string& d, const ProgramResult&) {
         EXPECT_EQ(readFile(d + "/" + longName), expected.results);
         EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d), {}), 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.before(dir.path());
    ProgramResult result = runStudy(with(kStudy, c.args), dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    c.after(dir.path(), result);
  }
}

// A character device made here (mknod needs root); /dev/null itself may not be one.
TEST(OutputFiles, ACharacterDeviceIsWrittenAndStaysADevice) {
  TempDir dir;
  const std::string null = dir.path() + "/null";
  if (::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "mknod refused: not root";
  // Two names of one device are no conflict: it takes anything.
  for (const char* again : {"./null", "null"}) {
    ProgramResult result = runStudy(with(kStudy, {"--output", "null", "--report", again, "--runs", "runs.csv"}), dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(S_ISCHR(modeOf(null)));
    EXPECT_EQ(dir.file("runs.csv"), expectedOutputs().runs);
  }
}

TEST(OutputFiles, AFifoIsWrittenThroughToItsReader) {
  const Expected expected = expectedOutputs();
  TempDir dir, logs;
  const std::string fifo = dir.path() + "/runs.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  pid_t pid = study_test::startStudy(with(kStudy, {"--runs", "runs.fifo", "--output", "o.txt"}), dir.path(),
                                     logs.path() + "/out", logs.path() + "/err");
  // Opened without waiting for the writer; poll says when it has come and when it has gone.
  int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  std::string received;
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 60000), 1) << "the study never wrote to the FIFO";
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EAGAIN) continue;
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  EXPECT_EQ(waitForChild(pid), 0) << readFile(logs.path() + "/err");
  EXPECT_EQ(received, expected.runs);
  EXPECT_EQ(dir.file("o.txt"), expected.results);
  EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
}

TEST(OutputFiles, OutputsThatCannotBeDeliveredAreRefusedBeforeThePlay) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
    int status;  // 2: two names of one file are bad input, however spelt
  };
  const std::string tryHelp = "Try 'dravo-study --help' for more information.\n";
  const Case cases[] = {
      {{"--output", "a.txt", "--runs", "a.txt"}, "--output 'a.txt' and --runs 'a.txt' are the same file", 2},
      {{"--output", "a.txt", "--runs", "./a.txt"}, "--output 'a.txt' and --runs './a.txt' are the same file", 2},
      {{"--output", "a.txt", "--report", "link-to-a"}, "--output 'a.txt' and --report 'link-to-a' are the same file", 2},
      {{"--runs", "a.txt", "--report", "hard-link-to-a"}, "--runs 'a.txt' and --report 'hard-link-to-a' are the same file", 2},
      {{"--output", "sub/../new.txt", "--runs", "new.txt"}, "--output 'sub/../new.txt' and --runs 'new.txt' are the same file", 2},
      {{"--output", "dangling", "--runs", "sub/made.csv"}, "--output 'dangling' and --runs 'sub/made.csv' are the same file", 2},
      // Standard output is here a file, which the test reads.
      {{"--runs", "-"}, "standard output and --runs '-' are the same file", 2},
      {{"--runs", "/dev/stdout"}, "standard output and --runs '/dev/stdout' are the same file", 2},
      {{"--output", "sub"}, "cannot write 'sub': Is a directory", 1},
      {{"--output", "o1.txt", "--runs", "r1.csv", "--report", "sub"}, "cannot write 'sub': Is a directory", 1},
      {{"--output", "o1.txt", "--runs", "missing/r.csv"}, "cannot create 'missing/r.csv': No such file or directory", 1},
      {{"--report", "a.txt/page.html"}, "cannot create 'a.txt/page.html': Not a directory", 1},
      // The checkpoint is a regular file, there or yet to be made, and no other output.
      {{"--output", "a.txt", "--checkpoint", "link-to-a"}, "--output 'a.txt' and --checkpoint 'link-to-a' are the same file", 2},
      {{"--runs", "new.csv", "--checkpoint", "sub/../new.csv"}, "--runs 'new.csv' and --checkpoint 'sub/../new.csv' are the same file", 2},
      {{"--checkpoint", "/dev/null"}, "cannot keep a checkpoint in '/dev/null': not a regular file", 1},
      {{"--checkpoint", "-"}, "cannot keep a checkpoint on standard output", 1},
      {{"--checkpoint", "sub"}, "cannot write 'sub': Is a directory", 1},
      {{"--output", "o1.txt", "--checkpoint", "missing/ck"}, "cannot create 'missing/ck': No such file or directory", 1},
      {{"--checkpoint", "new.ck", "--report", "sub"}, "cannot write 'sub': Is a directory", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    ::mkdir((dir.path() + "/sub").c_str(), 0755);
    ASSERT_TRUE(std::system(("cd '" + dir.path() +
                             "' && echo a > a.txt && echo o1 > o1.txt && ln -s a.txt link-to-a && "
                             "ln a.txt hard-link-to-a && ln -s sub/made.csv dangling")
                                .c_str()) == 0);
    const std::string before = folderState(dir.path());
    ProgramResult result = runStudy(with(kEndlessStudy, c.args), dir.path());
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "dravo-study: " + c.message + "\n" + (c.status == 2 ? tryHelp : ""));
    EXPECT_EQ(folderState(dir.path()), before);
  }
}

// In a child about to run the study: become the user nobody, or end with status 125.
void becomeNobody() {
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
    ::_exit(125);
}

// Whether the built program runs as nobody here (the test runs as root, the build is readable).
bool nobodyCanRunTheStudy() {
  TempDir logs;
  pid_t pid = study_test::startStudy({"--version"}, "/", logs.path() + "/out", logs.path() + "/err", becomeNobody);
  return waitForChild(pid) == 0;
}

// A second output that access() allows but rename would refuse stops the study before the play,
// and the first output stays as it was.
TEST(OutputFiles, AFileThatRenameCannotReplaceIsRefusedBeforeThePlay) {
  struct Case {
    std::string what;
    // Makes b.txt what it is in `d` (a.txt, b.txt and the folder share/ are there); false: this
    // machine cannot, and the case is skipped.
    std::function<bool(const std::string& d)> make;
    std::function<void(const std::string& d)> undo;
    bool asNobody;
    std::string message;
  };
  auto shell = [](const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; };
  const Case cases[] = {
      {"an append-only file", [&](const std::string& d) { return shell("chattr +a '" + d + "/share/b.txt'"); },
       [&](const std::string& d) { shell("chattr -a '" + d + "/share/b.txt'"); }, false,
       "cannot write 'share/b.txt': Operation not permitted"},
      {"a bind-mount point",
       [&](const std::string& d) {
         return ::mount((d + "/a.txt").c_str(), (d + "/share/b.txt").c_str(), nullptr, MS_BIND, nullptr) == 0;
       },
       [&](const std::string& d) { ::umount((d + "/share/b.txt").c_str()); }, false,
       "cannot write 'share/b.txt': Device or resource busy"},
      {"another user's file in a sticky folder",
       [&](const std::string& d) {
         return nobodyCanRunTheStudy() && ::chmod(d.c_str(), 0755) == 0 && ::chmod((d + "/share").c_str(), 01777) == 0 &&
                ::chmod((d + "/share/b.txt").c_str(), 0666) == 0;
       },
       [](const std::string&) {}, true, "cannot write 'share/b.txt': Operation not permitted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, logs;
    ASSERT_TRUE(std::system(("cd '" + dir.path() + "' && mkdir share && echo OLDA > share/a.txt && "
                             "echo OLDB > share/b.txt && echo A > a.txt").c_str()) == 0);
    const passwd* nobody = ::getpwnam("nobody");
    if (c.asNobody && nobody != nullptr) {
      ASSERT_EQ(::chown((dir.path() + "/share/a.txt").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    if (!c.make(dir.path())) {
      std::cout << "skipped: " << c.what << " cannot be made here\n";
      continue;
    }
    const std::string before = folderState(dir.path() + "/share");
    pid_t pid = study_test::startStudy(with(kEndlessStudy, {"--output", "share/a.txt", "--runs", "share/b.txt"}),
                                       dir.path(), logs.path() + "/out", logs.path() + "/err",
                                       c.asNobody ? becomeNobody : std::function<void()>{});
    EXPECT_EQ(waitForChild(pid), 1);
    EXPECT_EQ(readFile(logs.path() + "/err"), "dravo-study: " + c.message + "\n");
    EXPECT_EQ(folderState(dir.path() + "/share"), before);
    c.undo(dir.path());
  }
}

template <int kFirstFailing>
bool failPutInPlaceFrom(study::FaultPoint point) {
  static int calls = 0;
  return point == study::FaultPoint::PutInPlace && ++calls >= kFirstFailing;
}

// A rename that fails once earlier files are in place takes them back: every old file returns.
TEST(OutputFiles, AFailedReplacementPutsBackTheFilesReplacedBeforeIt) {
  struct Case {
    std::vector<std::string> args;
    study::FaultHook hook;
  };
  const Case cases[] = {
      {{"--output", "a.txt", "--runs", "new.csv", "--report", "c.html"}, &failPutInPlaceFrom<2>},
      {{"--output", "a.txt", "--runs", "b.txt", "--report", "c.html"}, &failPutInPlaceFrom<3>},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[3]);
    TempDir dir;
    ASSERT_TRUE(std::system(("cd '" + dir.path() + "' && echo OLDA > a.txt && echo OLDB > b.txt && "
                             "echo OLDC > c.html").c_str()) == 0);
    const std::string before = folderState(dir.path());
    ProgramResult result = runStudy(with(kStudy, c.args), dir.path(), "", c.hook);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "dravo-study: cannot write 'c.html': Operation not permitted\n");
    EXPECT_EQ(folderState(dir.path()), before) << "the files were not put back";
  }
}

// The file to replace is removed by someone else while the study plays, just before it would be
// swapped in: the new one is made in its place.
bool removeTheFileToReplace(study::FaultPoint point) {
  if (point == study::FaultPoint::PutInPlace) ::unlink("a.txt");
  return false;
}

TEST(OutputFiles, AFileRemovedDuringThePlayIsMadeAgain) {
  const Expected expected = expectedOutputs();
  TempDir dir;
  ASSERT_TRUE(std::system(("cd '" + dir.path() + "' && echo OLDA > a.txt").c_str()) == 0);
  ProgramResult result = runStudy(with(kStudy, {"--output", "a.txt"}), dir.path(), "", &removeTheFileToReplace);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(dir.file("a.txt"), expected.results);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Standard output is written through its descriptor under any name, even where the name could not
// be opened: here a root-owned file that a root shell gave to a study run as nobody.
TEST(OutputFiles, StandardOutputByNameNeedsNoAccessToTheName) {
  if (!nobodyCanRunTheStudy()) GTEST_SKIP() << "the study cannot be run as nobody here";
  const Expected expected = expectedOutputs();
  TempDir dir, logs;
  ::chmod(dir.path().c_str(), 0755);
  const std::string out = logs.path() + "/out";
  pid_t pid = study_test::startStudy(with(kStudy, {"--output", "/dev/stdout"}), dir.path(), out, logs.path() + "/err",
                                     becomeNobody);
  EXPECT_EQ(waitForChild(pid), 0) << readFile(logs.path() + "/err");
  EXPECT_EQ(readFile(out), expected.results);
}

// A failure at the last output, once everything is played, leaves every file as it was.
TEST(OutputFiles, APartialSetIsNeverLeft) {
  struct Case {
    std::string what;
    std::vector<std::string> args;
    rlim_t fileSizeLimit;
    std::string message;
  };
  const Case cases[] = {
      {"a full device", {"--report", "/dev/full"}, RLIM_INFINITY,
       "cannot write '/dev/full': No space left on device"},
      // Past the file-size limit a write fails (SIGXFSZ is ignored) instead of killing the program.
      {"the file-size limit", {"--report", "page.html"}, 8192, "cannot write 'page.html': File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, logs;
    ASSERT_TRUE(std::system(("cd '" + dir.path() + "' && echo o1 > o1.txt && echo r1 > r1.csv").c_str()) == 0);
    const std::string before = folderState(dir.path());
    rlim_t limit = c.fileSizeLimit;
    pid_t pid = study_test::startStudy(with(kStudy, with({"--output", "o1.txt", "--runs", "r1.csv"}, c.args)),
                                       dir.path(), logs.path() + "/out", logs.path() + "/err", [limit] {
                                         rlimit fileSize{limit, limit};
                                         ::setrlimit(RLIMIT_FSIZE, &fileSize);
                                       });
    EXPECT_EQ(waitForChild(pid), 1);
    EXPECT_EQ(readFile(logs.path() + "/err"), "dravo-study: " + c.message + "\n");
    EXPECT_EQ(folderState(dir.path()), before);
  }
}

}  // namespace
