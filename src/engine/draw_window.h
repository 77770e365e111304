// The draws of the generator classified 64 at a time into bit masks, one bit a draw, for every
// role a draw can play: a spin in either mode, or the variation lottery after a jackpot. Where
// wins are frequent the engine walks these masks instead of testing draw after draw, so a
// jackpot costs a few bit operations and no mispredicted branch on the draw's value.
//
// Only plain types and constants here, for the same reason as in draw_scan.h: the kernel files
// are compiled with their own instruction set flags.
#pragma once

#include <cstdint>

#include "engine/draw_scan.h"

// 64 consecutive draws; bit i is draw i of the block.
struct DrawBlock {
  uint64_t spin;       // below drawLimit: a spin (else a redraw)
  uint64_t winBase;    // a spin that wins at threshold 1
  uint64_t winRaised;  // a spin that wins at the raised threshold
  uint64_t lottery;    // below kLotteryBound: a variation lottery draw (else a redraw)
  uint64_t variation;  // a lottery draw that is a multiple of 3: a variation jackpot
};

// Each instruction set's play fills blocks with its own BlockFiller: made once from the odds of
// both modes (which share drawLimit), it gives the block of the 64 draws after a state (the state
// before the block's draw 0) as filler(state).
