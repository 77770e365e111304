// Child processes for the tests: the built programs, or a part of this one, with their
// descriptors, limits and directory set up in the child first.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// Forks a child that runs `child` and exits with what it returns (125 should it throw). Throws
// when the child cannot be made.
pid_t startChild(const std::function<int()>& child);

// In a child: becomes `program` with these arguments (argv[0] the program's path); returns 127
// only when it cannot be executed.
int execProgram(const std::string& program, const std::vector<std::string>& args);

// Waits for the child to end; its exit status, or 128 + the signal that ended it. `usage` gets
// the resources it used.
int waitForChild(pid_t pid, rusage* usage = nullptr);
