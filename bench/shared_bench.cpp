// Whole runs of dravo played in this process, to /dev/null, on 1, 2, 4, 8 and every processor's
// threads: how much a run gains from sharing, set-up and the ordered log included. Timed on the
// wall clock, since the work is done on threads other than the one that times it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "run/run_control.h"

namespace {

// Opened once, for standard output and standard error of every run.
const int kDevNull = ::open("/dev/null", O_WRONLY);

// The spins a run makes when its last -n or -w is -n: that count (0 stands for 2^32 spins). A
// run to a jackpot limit makes spins only the run can tell; 0 for it.
uint64_t spinsOf(const std::vector<const char*>& argv) {
  uint64_t spins = 0;
  for (const char* argument : argv) {
    if (std::strncmp(argument, "-n", 2) == 0) {
      uint32_t count = static_cast<uint32_t>(readNumber(argument + 2));
      spins = count == 0 ? uint64_t{1} << 32 : count;
    } else if (std::strncmp(argument, "-w", 2) == 0) {
      spins = 0;
    }
  }
  return spins;
}

void playProgram(benchmark::State& state, std::vector<const char*> argv) {
  if (kDevNull < 0) {
    state.SkipWithError("/dev/null could not be opened");
    return;
  }
  ProgramEnvironment environment;
  environment.outputFd = environment.errorFd = kDevNull;
  environment.sharing.threads = static_cast<unsigned>(state.range(0));
  const int argc = static_cast<int>(argv.size());
  for (auto _ : state) {
    if (runProgram(argc, argv.data(), environment) != kExitSuccess) {
      state.SkipWithError("the run failed");
      return;
    }
  }
  state.counters["threads"] = static_cast<double>(environment.sharing.threads);
  if (uint64_t spins = spinsOf(argv); spins != 0)
    state.counters["spins/s"] =
        benchmark::Counter(static_cast<double>(spins) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void registerAll() {
  const std::vector<std::vector<const char*>> runs = {
      {"dravo", "-p", "-s1", "-w2000000", "-b"},
      {"dravo", "-p", "-s1", "-x4", "-u7", "-w20000000", "-b"},
      {"dravo", "-p", "-s1", "-n100000000", "-m", "-i"},
  };
  const unsigned processors = processorsOfThisProcess();
  std::vector<unsigned> threads;
  for (unsigned t : {1u, 2u, 4u, 8u, processors})
    if (t <= processors && std::find(threads.begin(), threads.end(), t) == threads.end()) threads.push_back(t);
  for (const auto& argv : runs) {
    std::string name = "run/";
    for (size_t i = 1; i < argv.size(); ++i) {
      if (i > 1) name += ' ';
      name += argv[i];
    }
    auto* run = benchmark::RegisterBenchmark((name + "/threads").c_str(), playProgram, argv);
    run->Unit(benchmark::kMillisecond)->UseRealTime();
    for (unsigned t : threads) run->Arg(t);
  }
}

// Registered at start-up, before the library's main runs them.
[[maybe_unused]] const bool kRegistered = (registerAll(), true);

}  // namespace
