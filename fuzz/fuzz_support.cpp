/*
 * Support for fuzzers that run the program in-process and compare two runs of it. Fuzz bytes
 * become a command line, the run works in its own folder below one private temporary folder, and
 * the files it leaves are read back into a map for the comparison. The private folder must exist
 * before the first run, because making it also opens the descriptor that leads back to the
 * starting folder. A failed set-up step or a difference between runs ends in an abort, which the
 * fuzzer records as a crash.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "run/run_control.h"

namespace fs = std::filesystem;

namespace {

// Arguments after the program name: with \"dravo\" counted, the list grows to 13 entries at most.
constexpr size_t kMaxArguments = 12;
constexpr size_t kMaxArgumentLength = 64;

// Empty until privateFolder() has made the folder.
std::string folder;
int startFd = -1;  // the folder the fuzzer was started in: libFuzzer's paths are relative to it

// Runs at normal exit. The error_code form keeps a failed removal from throwing there; std::abort
// skips exit handlers, so the folder outlives a reported difference.
void removeFolder() {
  std::error_code ignored;
  if (!folder.empty()) fs::remove_all(folder, ignored);
}

// The bytes readable: printable ASCII as it is, everything else as \xNN.
std::string shown(const std::string& bytes, size_t limit = 400) {
  std::string text;
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    // A backslash is escaped too, so that a literal \x41 in the data can't be mistaken for an
    // escaped byte.
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      text += hex;
    }
  }
  if (bytes.size() > limit) text += "...";
  return text;
}

// Plain write() to a given descriptor, repeated after short writes; gives up on an error.
void describe(int fd, const std::string& text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written <= 0) return;
    data += written;
    left -= static_cast<size_t>(written);
  }
}

// Where the two byte strings first differ, with some context on both sides.
std::string difference(const std::string& what, const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  // Starts up to 40 bytes before the difference: at byte 100 the excerpt covers bytes 60 to 179.
  // The start never exceeds either length, so substr cannot throw.
  size_t from = at > 40 ? at - 40 : 0;
  std::ostringstream text;
  text << "  " << what << ": " << a.size() << " and " << b.size() << " bytes, first difference at byte " << at
       << "\n    " << shown(a.substr(from, 120)) << "\n    " << shown(b.substr(from, 120)) << "\n";
  return text.str();
}

}  // namespace

// The pointers borrow from arguments and go stale when those change. The closing null is not part
// of argc.
std::vector<const char*> FuzzCommandLine::argv() const {
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  pointers.push_back(nullptr);
  return pointers;
}

// Bytes 05 \"-p\" 00 \"-n5\" give flags 5 and the arguments dravo, -p, -n5. Two NULs in a row make
// an empty argument; bytes past the length limit are dropped up to the next NUL.
FuzzCommandLine commandLineOf(const uint8_t* data, size_t size) {
  FuzzCommandLine commandLine;
  commandLine.arguments.push_back("dravo");
  if (size == 0) return commandLine;
  commandLine.flags = data[0];
  if (size > 1) commandLine.arguments.emplace_back();
  for (size_t i = 1; i < size; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '\0') {
      if (commandLine.arguments.size() > kMaxArguments) break;
      commandLine.arguments.emplace_back();
    } else if (commandLine.arguments.back().size() < kMaxArgumentLength) {
      commandLine.arguments.back() += c;
    }
  }
  return commandLine;
}

void keepLogFileInside(FuzzCommandLine& commandLine) {
  for (size_t i = 1; i < commandLine.arguments.size(); ++i) {
    std::string& argument = commandLine.arguments[i];
    if (!argument.empty() && (argument[0] == '-' || argument[0] == '/')) continue;
    // The first argument that is no option names the log file; later ones are never opened.
    size_t start = 0;
    // Goes through the components between slashes and changes just those that are exactly \"..\":
    // a/../b becomes a/_./b, while \"...\" stays. An absolute path never gets here, since a
    // leading slash counts as an option.
    while (start <= argument.size()) {
      size_t end = argument.find('/', start);
      if (end == std::string::npos) end = argument.size();
      if (argument.compare(start, end - start, "..") == 0) argument[start] = '_';
      start = end + 1;
    }
    return;
  }
}

const std::string& privateFolder() {
  if (folder.empty()) {
    char pattern[] = "/tmp/dravo-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) fuzzFatal("dravo fuzzer: temporary folder");
    folder = pattern;
    std::atexit(removeFolder);
    // Must be opened before any chdir, or \".\" would name another folder.
    startFd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (startFd < 0) fuzzFatal("dravo fuzzer: current folder");
  }
  return folder;
}

std::string freshRunFolder(const std::string& name) {
  std::string path = privateFolder() + "/" + name;
  std::error_code error;
  fs::remove_all(path, error);
  // create_directories returns false when the folder is already there, so leftovers that could not
  // be removed are fatal too.
  if (!fs::create_directories(path + "/d", error)) fuzzFatal("dravo fuzzer: run folder");
  return path;
}

// A file that cannot be opened reads as empty.
std::string contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

std::map<std::string, std::string> entriesUnder(const std::string& runFolder) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (fs::recursive_directory_iterator it(runFolder, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().lexically_relative(runFolder).string();
    // Folders get a marker as contents, so that an empty folder made by one run alone still shows.
    entries[name] = it->is_directory(error) ? std::string("<folder>") : contentsOf(it->path().string());
  }
  return entries;
}

// Gathers every difference before reporting, then aborts; returns quietly when there is none.
// compareOut and compareErr leave out a stream that the two runs cannot share.
void expectSameResults(const FuzzCommandLine& commandLine, const char* what, const char* nameA, const RunResult& a,
                       const char* nameB, const RunResult& b, bool compareOut, bool compareErr, int reportFd) {
  std::string differences;
  if (a.status != b.status)
    differences += "  status: " + std::to_string(a.status) + " and " + std::to_string(b.status) + "\n";
  if (compareOut && a.out != b.out) differences += difference("standard output", a.out, b.out);
  if (compareErr && a.err != b.err) differences += difference("standard error", a.err, b.err);
  for (const auto& [name, contents] : a.files) {
    auto other = b.files.find(name);
    if (other == b.files.end())
      differences += "  " + shown(name) + ": only in the run with " + nameA + "\n";
    else if (other->second != contents)
      differences += difference(shown(name), contents, other->second);
  }
  // Names in both maps were compared above; this pass finds those missing from a.
  for (const auto& [name, contents] : b.files)
    if (a.files.count(name) == 0) differences += "  " + shown(name) + ": only in the run with " + nameB + "\n";
  if (differences.empty()) return;
  std::string report = std::string("dravo fuzzer: ") + what + ": the runs with " + nameA + " and with " + nameB +
                       " differ (flags 0x";
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02x", commandLine.flags);
  report += std::string(hex) + ", arguments";
  for (size_t i = 1; i < commandLine.arguments.size(); ++i) report += " '" + shown(commandLine.arguments[i]) + "'";
  report += ")\n" + differences;
  describe(reportFd, report);
  std::abort();
}

int openOrAbort(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) fuzzFatal(path.c_str());
  return fd;
}

// Call it straight after the failing call, while errno still holds the reason.
void fuzzFatal(const char* what) {
  std::perror(what);
  std::abort();
}

// Needs privateFolder() to have been called, as freshRunFolder() does: without startFd the way
// back fails and aborts.
int runInFolder(const FuzzCommandLine& commandLine, const std::string& runFolder,
                const ProgramEnvironment& environment) {
  std::vector<const char*> argv = commandLine.argv();
  // The program makes its files in the current folder: the run's own, for this run only, so
  // that libFuzzer's relative paths keep their meaning.
  if (::chdir(runFolder.c_str()) != 0) fuzzFatal("dravo fuzzer: chdir");
  int status = runProgram(static_cast<int>(commandLine.arguments.size()), argv.data(), environment);
  if (::fchdir(startFd) != 0) fuzzFatal("dravo fuzzer: fchdir");
  return status;
}
