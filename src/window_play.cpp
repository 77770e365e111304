// The play on classified windows for any processor: the blocks are filled draw by draw.
#define DRAVO_WINDOW_NAMESPACE window_portable

#include "draw_window.h"

namespace window_portable {

// Bit i of every mask stands for draw i + 1 after the block's starting state, and the state runs
// on from one block to the next. It is a copy, so the caller's own state does not move.
void fillBlocks(const DrawOdds& base, const DrawOdds& raised, uint32_t state, DrawBlock* blocks, int count) {
  for (int b = 0; b < count; ++b) {
    DrawBlock block{};
    for (int i = 0; i < 64; ++i) {
      state = state * kStepMultiplier + kStepIncrement;
      uint32_t v = (state >> 16) & 32767u;
      uint64_t bit = uint64_t{1} << i;
      // One draw limit serves both modes, so base and raised must share it. A draw at or above it
      // is no spin and sets no win bit.
      if (v < base.drawLimit) {
        block.spin |= bit;
        if (base.everyWin || v * base.modFactor < base.winBound) block.winBase |= bit;
        if (raised.everyWin || v * raised.modFactor < raised.winBound) block.winRaised |= bit;
      }
      // Tested apart from the spin, since a draw's role depends on where play stands: 31000 can
      // never decide a lottery, yet may be a spin.
      if (v < 30000) {
        block.lottery |= bit;
        if (v * kThirdFactor < kThirdBound) block.variation |= bit;
      }
    }
    blocks[b] = block;
  }
}

}  // namespace window_portable

#include "window_play_impl.h"

WindowOutcome playWindowPortable(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                                 const RunReport& report, const ModeOdds& base, const ModeOdds& raised) {
  return window_portable::playWindowWith<window_portable::fillBlocks>(settings, random, counters, report, base,
                                                                      raised);
}
