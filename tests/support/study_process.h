// Running the built dravo-study in a directory, with its standard output and error captured in
// files, or started in the background to be signalled; or its program in a child of the test,
// with faults injected.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "study/program/study_program.h"
#include "test_support.h"

namespace study_test {

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// In a new child: into `directory`, with standard output and error to the files named; false
// when that cannot be done.
inline bool enterChild(const std::string& directory, const std::string& outPath, const std::string& errPath) {
  if (::chdir(directory.c_str()) != 0) return false;
  int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || err < 0) return false;
  ::dup2(out, 1);
  ::dup2(err, 2);
  return true;
}

// Starts dravo-study in `directory` with its standard output and error on `outPath` and
// `errPath`, after `inChild` (when given) has run in the new process, e.g. to set a limit or
// redirect a descriptor.
inline pid_t startStudy(const std::vector<std::string>& args, const std::string& directory, const std::string& outPath,
                        const std::string& errPath, const std::function<void()>& inChild = {}) {
  return startChild([&] {
    if (!enterChild(directory, outPath, errPath)) return 126;
    if (inChild) inChild();
    return execProgram(DRAVO_STUDY_BINARY, args);
  });
}

// The same study played by runStudyProgram in a child of this process, with `faults` injected.
inline pid_t startStudyWithFaults(const std::vector<std::string>& args, const std::string& directory,
                                  const std::string& outPath, const std::string& errPath, study::FaultHook faults) {
  return startChild([&] {
    if (!enterChild(directory, outPath, errPath)) return 126;
    std::vector<const char*> argv{"dravo-study"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    return study::runStudyProgram(static_cast<int>(args.size() + 1), argv.data(), 1, faults);
  });
}

// Runs dravo-study to the end. Standard output goes to `stdoutPath` when one is given. With
// `faults` the study is played in a child of this process with those faults injected.
inline ProgramResult runStudy(const std::vector<std::string>& args, const std::string& directory,
                              const std::string& stdoutPath = "", study::FaultHook faults = nullptr) {
  char pattern[] = "/tmp/study-output-XXXXXX";
  std::string scratch = ::mkdtemp(pattern);
  std::string out = stdoutPath.empty() ? scratch + "/out" : stdoutPath;
  ProgramResult result;
  result.status = waitForChild(faults ? startStudyWithFaults(args, directory, out, scratch + "/err", faults)
                                 : startStudy(args, directory, out, scratch + "/err"));
  if (stdoutPath.empty()) result.out = readFile(out);
  result.err = readFile(scratch + "/err");
  ::unlink((scratch + "/out").c_str());
  ::unlink((scratch + "/err").c_str());
  ::rmdir(scratch.c_str());
  return result;
}

}  // namespace study_test
