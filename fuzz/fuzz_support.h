// What the whole-output fuzz targets share: the command line made from the fuzzer's bytes, a
// private folder for the runs, and one run's whole result, compared byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ProgramEnvironment;

// The input: one flag byte, then the arguments separated by NUL bytes; at most 12 arguments of
// at most 64 bytes each are kept. arguments[0] is the program's name.
struct FuzzCommandLine {
  uint8_t flags = 0;
  std::vector<std::string> arguments;
  std::vector<const char*> argv() const;  // with the null pointer at the end
};
FuzzCommandLine commandLineOf(const uint8_t* data, size_t size);

// The log file the command line names is kept inside the folder the run works in: a name is
// never absolute (an argument that begins with "/" is an option), and a ".." part is rewritten
// to "_.", so that it can only name an entry inside. Every run folder has an empty subfolder
// "d", so that names like "d/out.log" can be opened.
void keepLogFileInside(FuzzCommandLine& commandLine);

// A folder under /tmp for this fuzzer process, removed with everything in it at exit.
const std::string& privateFolder();

// The folder `name` inside the private folder, emptied, with its subfolder "d".
std::string freshRunFolder(const std::string& name);

// A file's whole contents ("" if it cannot be read).
std::string contentsOf(const std::string& path);

// Every entry under `folder`, by its path relative to it: a file's contents, or "<folder>".
std::map<std::string, std::string> entriesUnder(const std::string& folder);

// What one run of the program gave. A stream that was not captured stays empty.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  std::map<std::string, std::string> files;  // the run folder's entries
};

// Compares the two results; on any difference describes it on `reportFd` (the fuzzer's
// standard error) and aborts, so that libFuzzer keeps the input.
void expectSameResults(const FuzzCommandLine& commandLine, const char* what, const char* nameA, const RunResult& a,
                       const char* nameB, const RunResult& b, bool compareOut, bool compareErr, int reportFd = 2);

// Opens a file for writing (created or truncated) or /dev/null or /dev/full; aborts on failure.
int openOrAbort(const std::string& path, int flags);

[[noreturn]] void fuzzFatal(const char* what);

// Runs dravo's whole program in `runFolder` (made the current directory for the run, then left
// again) on the command line; the caller has set up the environment's descriptors.
int runInFolder(const FuzzCommandLine& commandLine, const std::string& runFolder,
                const ProgramEnvironment& environment);
