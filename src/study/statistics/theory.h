// The machine's laws in closed form: the win chance of a spin in each mode, the chain-length law
// and the long-run rates. They follow from the rules alone (engine/machine.cpp): a spin wins when
// its draw, uniform on 0 to odds-1, is below the threshold in force (1 in the base mode, the
// factor in the raised mode); a jackpot is a variation jackpot with chance 1/3 (30000 draws, a
// multiple of 3); a chain is a two-state walk from raised-2 (variation: stay, other: raised-1) and
// raised-1 (variation: back to raised-2, other: the chain ends).
#pragma once

#include <cstddef>

namespace study {

inline constexpr double kVariationShare = 1.0 / 3.0;
inline constexpr double kMeanChainLength = 19.0 / 4.0;

// The chance that one spin wins with this threshold at 1/odds: min(threshold, odds) / odds, and
// none for a threshold of 0 or below.
double winChance(int odds, int threshold);

// The chances within the draws of a study's pieces. The generator makes the draw 0 only on its
// way into a state below 2^16, a seed's: right before a run's start. A piece holds no such draw
// but those of the starts it runs past, a share `zeroShare` of its draws, and its other draws are
// the rest of the cycle's, uniform on 1 to 32767. With the share 1/32768 of the whole cycle these
// are the machine's own chances; without a zero they are a little lower, as 0 wins in every mode
// and is a variation lottery.
double winChanceWithin(int odds, int threshold, double zeroShare);
double variationChanceWithin(double zeroShare);

// P(L = length) for a chain's length L: 0 below 3, 4/9 at 3, 4/27 at 4 and 5, 20/243 at 6, ...
double chainLengthChance(size_t length);

// P(L = length | L >= length): the chance that a chain that has reached its length-th jackpot
// ends with it. 0 below 3; it tends to 1/3, and from length 100 on it is 1/3 to double precision.
double chainEndHazard(size_t length);

}  // namespace study
