/*
 * Turns a run's figures into a flat row of 64-bit words and back, by position alone.
 */
#include "study/statistics/run_figures.h"

#include <initializer_list>

namespace study {

// Writes 2 x 7 counts and 4 single figures, the 18 of kWords; piece.budget is left out.
void RunFigures::pack(uint64_t* w) const {
  for (const PlayCounts* c : {&played, &piece.counts})
    for (uint64_t v : {c->spins, c->jackpots, c->variations, c->chainsBegun, c->chainsFinished, c->chainTotal, c->draws})
      *w++ = v;
  *w++ = maxChain;
  *w++ = longestDry;
  *w++ = piece.cut ? 1 : 0;
  *w++ = piece.zeroDraws;
}

// Needs kWords readable words; piece.budget keeps its earlier value.
void RunFigures::unpack(const uint64_t* w) {
  for (PlayCounts* c : {&played, &piece.counts})
    for (uint64_t* v : {&c->spins, &c->jackpots, &c->variations, &c->chainsBegun, &c->chainsFinished, &c->chainTotal,
                        &c->draws})
      *v = *w++;
  maxChain = *w++;
  longestDry = *w++;
  piece.cut = *w++ != 0;
  piece.zeroDraws = *w++;
}

}  // namespace study
