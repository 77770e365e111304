#include <ctime>

#include "run/run_control.h"

int main(int argc, char** argv) {
  ProgramEnvironment environment;
  environment.clock = static_cast<int64_t>(std::time(nullptr));
  return runProgram(argc, argv, environment);
}
