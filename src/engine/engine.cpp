/*
 * Settles which engines can run on this build and processor, and routes each play to the reference
 * loop or the fast engine. playSpins makes no support check itself, so a caller asks
 * spinEngineSupported or bestSpinEngine first.
 */
#include "engine/engine.h"

#include "engine/fast_engine.h"
#include "engine/reference_loop.h"
#if DRAVO_X86_KERNELS
// DRAVO_CPU_HAS_AVX2 and DRAVO_CPU_HAS_AVX512: the run-time tests of the features that the
// build compiles each instruction set's files for, written from the one list in CMake.
#include "engine_isa.h"
#endif

bool spinEngineSupported(SpinEngine engine) {
  switch (engine) {
    case SpinEngine::Reference:
    case SpinEngine::Portable: return true;
#if DRAVO_X86_KERNELS
    case SpinEngine::Avx2: return DRAVO_CPU_HAS_AVX2;
    case SpinEngine::Avx512: return DRAVO_CPU_HAS_AVX512;
#else
    // Without the kernels, playsOf would quietly give these two the portable scan, so they must be
    // refused here.
    case SpinEngine::Avx2:
    case SpinEngine::Avx512: return false;
#endif
  }
  return false;
}

SpinEngine bestSpinEngine() {
  // Order is preference: with AVX2 but no AVX-512, the first test fails and Avx2 is returned.
  // Reference is never picked.
  for (SpinEngine engine : {SpinEngine::Avx512, SpinEngine::Avx2})
    if (spinEngineSupported(engine)) return engine;
  return SpinEngine::Portable;
}

const char* spinEngineName(SpinEngine engine) {
  switch (engine) {
    case SpinEngine::Reference: return "reference";
    case SpinEngine::Portable: return "portable";
    case SpinEngine::Avx2: return "avx2";
    case SpinEngine::Avx512: return "avx512";
  }
  return "?";
}

bool playSpins(SpinEngine engine, const RunSettings& settings, RandomSource& random, RunCounters& counters,
               const RunReport& report) {
  return playSpins(engine, settings, random, counters, report, nullptr);
}

bool playSpins(SpinEngine engine, const RunSettings& settings, RandomSource& random, RunCounters& counters,
               const RunReport& report, const BaseBlocks* blocks) {
  if (engine == SpinEngine::Reference) return playSpinsReference(settings, random, counters, report);
  // Blocks made for another denominator may be passed: playSpinsFast compares it with the run's
  // and plays without them.
  return playSpinsFast(engine, settings, random, counters, report, blocks);
}
