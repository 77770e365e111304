// Runs the whole program in-process on command lines made from the fuzzer's bytes.
//
// Input: one flag byte, then the arguments separated by NUL bytes. Flag bit 0 sends standard
// output to /dev/full, bit 1 standard error, so that write failures are explored too; otherwise
// both go to /dev/null. Every run is bounded to 20000 spins and works in a private directory.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "run/run_control.h"

namespace {

constexpr size_t kMaxArguments = 8;
constexpr size_t kMaxArgumentLength = 24;
constexpr uint32_t kMaxSpins = 20000;

int nullFd = -1;
int fullFd = -1;
int startFd = -1;      // the directory the fuzzer was started in: its corpus paths are relative to it
std::string directory;  // the private directory each run works in

// Every file a run created (log files, DRAVO.INF) goes, so that the directory stays small.
void emptyDirectory() {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  ::closedir(dir);
  for (const std::string& name : names) ::unlink((directory + "/" + name).c_str());
}

void removeDirectory() {
  emptyDirectory();
  ::rmdir(directory.c_str());
}

[[noreturn]] void fatal(const char* what) {
  std::perror(what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/dravo-fuzz-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) fatal("dravo fuzzer: temporary directory");
  directory = pattern;
  std::atexit(removeDirectory);
  nullFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  fullFd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  startFd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (nullFd < 0 || fullFd < 0 || startFd < 0) fatal("dravo fuzzer: /dev/null, /dev/full, current directory");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t flags = data[0];
  std::vector<std::string> arguments{"dravo"};
  if (size > 1) arguments.emplace_back();
  for (size_t i = 1; i < size; ++i) {
    char c = static_cast<char>(data[i]);
    std::string& current = arguments.back();
    if (c == '\0') {
      if (arguments.size() > kMaxArguments) break;
      arguments.emplace_back();
    } else if (current.size() < kMaxArgumentLength) {
      // A slash after the first character could name a file outside the private directory.
      current += c == '/' && !current.empty() ? '_' : c;
    }
  }

  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);

  ProgramEnvironment environment;
  environment.outputFd = flags & 1 ? fullFd : nullFd;
  environment.errorFd = flags & 2 ? fullFd : nullFd;
  environment.clock = 1;
  environment.maxSpins = kMaxSpins;
  // The program makes its files in the current directory: the private one, for this run only, so
  // that libFuzzer's own relative paths keep their meaning.
  if (::chdir(directory.c_str()) != 0) fatal("dravo fuzzer: chdir");
  int status = runProgram(static_cast<int>(arguments.size()), argv.data(), environment);
  if (::fchdir(startFd) != 0) fatal("dravo fuzzer: fchdir");
  if (status < 0 || status > 3) std::abort();  // only the program's own statuses
  emptyDirectory();
  return 0;
}
