/*
 * Forks, replaces and reaps child processes, with a child's failures reported to the parent
 * through its exit status.
 */
#include "child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

pid_t startChild(const std::function<int()>& child) {
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int status = 125;
    try {
      status = child();
    } catch (...) {
    }
    // Never back into the test framework of the parent's copy.
    ::_exit(status);
  }
  return pid;
}

int execProgram(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> copies = args;
  std::string path = program;
  std::vector<char*> argv{path.data()};
  for (std::string& arg : copies) argv.push_back(arg.data());
  // execv needs a null-terminated array of writable pointers; these point into the local copies,
  // which live until the process image is replaced.
  argv.push_back(nullptr);
  ::execv(path.c_str(), argv.data());
  return 127;
}

int waitForChild(pid_t pid, rusage* usage) {
  int status = 0;
  ::wait4(pid, &status, 0, usage);
  // A child ended by SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
