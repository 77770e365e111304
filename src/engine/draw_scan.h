// The search for the next winning spin among consecutive draws of the generator, with one
// implementation per instruction set. The draws are classified without division: for a draw v
// below 32768 and a denominator d, the low 32 bits of v * ceil(2^32 / d) grow with v mod d, so
// "v mod d < t" is one multiply and one unsigned compare.
//
// Only plain types and functions here: the kernel files are compiled with their own instruction
// set flags, and an inline function shared with them could be merged into code that runs on a
// machine without those instructions.
#pragma once

#include <cstdint>

#include "engine/draw_rules.h"
#include "engine/random_source.h"

// How the draws of one mode are classified.
struct DrawOdds {
  uint32_t drawLimit = 0;  // draws at or above this are redrawn and are no spin
  uint32_t modFactor = 0;  // ceil(2^32 / denominator)
  uint32_t winBound = 0;   // a spin wins when (v * modFactor) mod 2^32 is below this; 0: none wins
  bool everyWin = false;   // the threshold reaches the denominator: every spin wins
  // The same in 16 bits, for the vector classification: v / d is (v * quotientFactor) >> 16 >>
  // quotientShift for every draw v below 32768, and a spin wins when v - (v / d) * d is below
  // remainderBound (the threshold, kept to 0 to d).
  uint16_t denominator = 0;
  uint16_t quotientFactor = 0;  // ceil(2^(15 + l) / d), l = ceil(log2 d): below 2^16
  uint16_t quotientShift = 0;   // l - 1
  uint16_t remainderBound = 0;
  uint32_t inverse = 0;  // the denominator's inverse modulo 2^32 when it is odd, else 0
};

// The odds of a threshold (a signed 16-bit bound on the remainder) at this denominator.
DrawOdds makeDrawOdds(int drawLimit, int denominator, int threshold);

// Whether the spin with draw v (below drawLimit) wins.
inline bool drawWins(const DrawOdds& odds, uint32_t v) {
  return odds.everyWin || v * odds.modFactor < odds.winBound;
}

struct ScanResult {
  uint64_t spins = 0;  // spins made, the winning one included
  bool won = false;    // the last spin made won
};

// Plays spins from `state` until one wins or `maxSpins` (1 to 2^32) have been made; `state` is
// left after the last draw used. Redraws consume the generator but are not spins.
using DrawScan = ScanResult (*)(const DrawOdds& odds, uint32_t& state, uint64_t maxSpins);

ScanResult scanDrawsPortable(const DrawOdds& odds, uint32_t& state, uint64_t maxSpins);
// Vector kernels, defined only where the build has them (x86-64); they leave odds.everyWin to
// the portable kernel.
ScanResult scanDrawsAvx2(const DrawOdds& odds, uint32_t& state, uint64_t maxSpins);
ScanResult scanDrawsAvx512(const DrawOdds& odds, uint32_t& state, uint64_t maxSpins);
