/*
 * Turns a mode's denominator and threshold into multiply-and-compare constants once, so that the
 * draw-by-draw search for the next win needs no division.
 */
#include "engine/draw_scan.h"

DrawOdds makeDrawOdds(int drawLimit, int denominator, int threshold) {
  DrawOdds odds;
  odds.drawLimit = static_cast<uint32_t>(drawLimit);
  uint64_t d = static_cast<uint64_t>(denominator);
  odds.modFactor = static_cast<uint32_t>(((uint64_t{1} << 32) + d - 1) / d);
  if (threshold >= denominator) odds.everyWin = true;
  else if (threshold > 0)  // ceil(t * 2^32 / d): below it exactly when the remainder is below t
    odds.winBound = static_cast<uint32_t>(((static_cast<uint64_t>(threshold) << 32) + d - 1) / d);
  int bits = 0;  // ceil(log2 d)
  while ((uint64_t{1} << bits) < d) ++bits;
  odds.denominator = static_cast<uint16_t>(d);
  // Rounded up so that the quotient comes out exact for 15-bit draws: for d = 391, bits is 9, the
  // factor is ceil(2^24 / 391) = 42909 and the shift 8.
  odds.quotientFactor = static_cast<uint16_t>(((uint64_t{1} << (15 + bits)) + d - 1) / d);
  odds.quotientShift = static_cast<uint16_t>(bits - 1);
  odds.inverse = (d & 1u) != 0 ? inverseOf(static_cast<uint32_t>(d)) : 0;
  odds.remainderBound = static_cast<uint16_t>(threshold <= 0 ? 0 : threshold < denominator ? threshold : denominator);
  return odds;
}

ScanResult scanDrawsPortable(const DrawOdds& odds, uint32_t& state, uint64_t maxSpins) {
  uint32_t s = state;
  ScanResult result;
  for (;;) {
    s = s * kStepFactor + kStepIncrement;
    uint32_t v = drawOf(s);
    if (v >= odds.drawLimit) continue;
    ++result.spins;
    if (drawWins(odds, v)) {
      result.won = true;
      break;
    }
    // Tested after the win, so a win on the last allowed spin still counts as won; redraws never
    // get here, so they use up none of the limit.
    if (result.spins == maxSpins) break;
  }
  state = s;
  return result;
}
