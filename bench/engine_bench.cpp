// Spins per second of the reference loop and of each fast engine, with the jackpots reported to no
// log: the brief odds 1/391 with factor 7, 1/4 with factor 7 (every raised spin wins), a factor
// at the denominator, and a factor of 0 (the raised mode cannot win); and of the reference loop on
// the ideal generator's draws (dravo-study --generator ideal).
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/engine.h"
#include "engine/ideal_source.h"

namespace {

RunSettings settingsFor(int16_t denominator, int16_t multiplier) {
  RunSettings settings;
  settings.denominator = denominator;
  settings.multiplier = multiplier;
  settings.drawLimit = drawLimitOf(denominator);
  settings.spinLimit = 20000000;
  return settings;
}

void reportSpins(benchmark::State& state, uint64_t spins) {
  state.counters["spins/s"] = benchmark::Counter(static_cast<double>(spins), benchmark::Counter::kIsRate);
  state.counters["ns/spin"] = benchmark::Counter(static_cast<double>(spins), benchmark::Counter::kIsRate |
                                                                                 benchmark::Counter::kInvert);
}

void playRun(benchmark::State& state, SpinEngine engine, int16_t denominator, int16_t multiplier) {
  if (!spinEngineSupported(engine)) {
    state.SkipWithError("not supported on this machine");
    return;
  }
  const RunSettings settings = settingsFor(denominator, multiplier);
  RunReport report;  // no log: the engine alone
  auto counters = std::make_unique<RunCounters>();
  uint64_t spins = 0;
  uint16_t seed = 1;
  for (auto _ : state) {
    *counters = RunCounters{};
    RandomSource random;
    random.seed(seed++);
    playSpins(engine, settings, random, *counters, report);
    benchmark::DoNotOptimize(counters->jackpotCount);
    spins += static_cast<uint32_t>(counters->spinCount);
  }
  reportSpins(state, spins);
}

void playIdealRun(benchmark::State& state, int16_t denominator, int16_t multiplier) {
  const RunSettings settings = settingsFor(denominator, multiplier);
  RunReport report;
  auto counters = std::make_unique<RunCounters>();
  uint64_t spins = 0;
  uint16_t seed = 1;
  for (auto _ : state) {
    *counters = RunCounters{};
    IdealSource random(seed++);
    playSpins(settings, random, *counters, report);
    benchmark::DoNotOptimize(counters->jackpotCount);
    spins += static_cast<uint32_t>(counters->spinCount);
  }
  reportSpins(state, spins);
}

void registerAll() {
  struct Setting {
    const char* name;
    int16_t denominator, multiplier;
  } settings[] = {{"1/391x7", 391, 7}, {"1/4x7", 4, 7}, {"1/391x391", 391, 391}, {"1/391x0", 391, 0}};
  for (const Setting& s : settings) {
    for (SpinEngine engine : {SpinEngine::Reference, SpinEngine::Portable, SpinEngine::Avx2, SpinEngine::Avx512})
      benchmark::RegisterBenchmark((std::string("spins/") + s.name + "/" + spinEngineName(engine)).c_str(), playRun, engine,
                                   s.denominator, s.multiplier)
          ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("spins/") + s.name + "/ideal").c_str(), playIdealRun, s.denominator,
                                 s.multiplier)
        ->Unit(benchmark::kMillisecond);
  }
}

// Registered at start-up, before the library's main runs them.
[[maybe_unused]] const bool kRegistered = (registerAll(), true);

}  // namespace
