// Running the built dravo-study in a directory, with its standard output and error captured in
// files, or started in the background to be signalled.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"

namespace study_test {

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts dravo-study in `directory`; its output goes to `outPath` and `errPath`.
inline pid_t startStudy(const std::vector<std::string>& args, const std::string& directory, const std::string& outPath,
                        const std::string& errPath) {
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) ::_exit(126);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<std::string> copies = args;
    std::string program = DRAVO_STUDY_BINARY;
    std::vector<char*> argv{program.data()};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

inline int waitFor(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs dravo-study to the end. Standard output goes to `stdoutPath` when one is given.
inline ProgramResult runStudy(const std::vector<std::string>& args, const std::string& directory,
                              const std::string& stdoutPath = "") {
  char pattern[] = "/tmp/study-output-XXXXXX";
  std::string scratch = ::mkdtemp(pattern);
  std::string out = stdoutPath.empty() ? scratch + "/out" : stdoutPath;
  ProgramResult result;
  result.status = waitFor(startStudy(args, directory, out, scratch + "/err"));
  if (stdoutPath.empty()) result.out = readFile(out);
  result.err = readFile(scratch + "/err");
  ::unlink((scratch + "/out").c_str());
  ::unlink((scratch + "/err").c_str());
  ::rmdir(scratch.c_str());
  return result;
}

}  // namespace study_test
