// The reference loop and the jackpot's bookkeeping, written once for any source of draws: the
// machine's generator (reference_loop.cpp, machine.cpp) and the ideal one (ideal_play.cpp), so
// that a program that never plays the ideal source carries none of it. Internal linkage, as in
// draw_rules.h: each file that plays them has its own copy.
#pragma once

#include "engine/machine.h"

namespace {

// scoreJackpot (machine.h) on `random`'s draws.
template <typename Source>
JackpotEntry scoreJackpotWith(const RunSettings& settings, Source& random, RunCounters& counters) {
  counters.jackpotCount = wrapIncrement(counters.jackpotCount);
  JackpotKind kind;
  if (isVariation(random.drawBelow(kLotteryBound))) {
    counters.variationCount = wrapIncrement(counters.variationCount);
    if (counters.raisedLeft == 0) counters.seriesCount = wrapIncrement(counters.seriesCount);
    counters.raisedLeft = 2;
    counters.threshold = settings.multiplier;
    counters.chainLength = wrapIncrement(counters.chainLength);
    kind = JackpotKind::Variation;
  } else if (counters.raisedLeft > 0) {
    --counters.raisedLeft;
    counters.chainLength = wrapIncrement(counters.chainLength);
    kind = JackpotKind::NormalInVariation;
    if (counters.raisedLeft == 0) {  // the chain is finished
      counters.threshold = 1;
      finishChain(counters, counters.chainLength);
      counters.chainLength = 0;
    }
  } else {
    counters.threshold = 1;
    kind = JackpotKind::Normal;
  }
  return JackpotEntry{kind, counters.dryCount, counters.jackpotCount, counters.spinCount};
}

// The reference loop (reference_loop.h) on `random`'s draws, each jackpot scored by `score`. A
// source that can run out of draws (IdealSource) ends the play before a spin once it has.
template <typename Source, typename Score>
bool playSpinsWith(const RunSettings& settings, Source& random, RunCounters& counters, const RunReport& report,
                   Score score) {
  for (;;) {
    if constexpr (requires { random.spent(); }) {
      if (random.spent()) return true;
    }
    counters.dryCount = wrapIncrement(counters.dryCount);
    counters.spinCount = wrapIncrement(counters.spinCount);
    int draw = random.drawBelow(settings.drawLimit) % settings.denominator;
    if (draw < counters.threshold) {
      JackpotEntry entry = score(settings, random, counters);
      if (!reportJackpot(settings, counters, report, entry)) return false;
    }
    if (counters.spinCount == settings.spinLimit) return true;
    if (counters.jackpotCount == settings.jackpotLimit) return true;
  }
}

}  // namespace
