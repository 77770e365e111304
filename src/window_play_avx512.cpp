// The play on classified windows with AVX-512: the block fill with sixteen 32-bit lanes per
// vector and four vectors a block, every lane reached from the block's start by its own jump;
// and the quiet play, which scores jackpots inside the scan.
#define DRAVO_WINDOW_NAMESPACE window_avx512

#include <immintrin.h>

#include "draw_window.h"

namespace window_avx512 {

constexpr Jump kBlockJump = jumpOf(64);

__mmask16 winMask(const DrawOdds& odds, __mmask16 spin, __m512i remainder, __m512i bound) {
  return odds.everyWin ? spin : _mm512_mask_cmplt_epu32_mask(spin, remainder, bound);
}

void fillBlocks(const DrawOdds& base, const DrawOdds& raised, uint32_t state, DrawBlock* blocks, int count) {
  const __m512i low15 = _mm512_set1_epi32(32767);
  const __m512i drawLimit = _mm512_set1_epi32(static_cast<int>(base.drawLimit));
  const __m512i modFactor = _mm512_set1_epi32(static_cast<int>(base.modFactor));
  const __m512i baseBound = _mm512_set1_epi32(static_cast<int>(base.winBound));
  const __m512i raisedBound = _mm512_set1_epi32(static_cast<int>(raised.winBound));
  const __m512i lotteryLimit = _mm512_set1_epi32(30000);
  const __m512i thirdFactor = _mm512_set1_epi32(static_cast<int>(kThirdFactor));
  const __m512i thirdBound = _mm512_set1_epi32(static_cast<int>(kThirdBound));
  for (int b = 0; b < count; ++b) {
    const __m512i start = _mm512_set1_epi32(static_cast<int>(state));
    DrawBlock block{};
    for (int j = 0; j < 4; ++j) {
      __m512i s = _mm512_add_epi32(_mm512_mullo_epi32(start, _mm512_load_si512(kLaneJumps.multiplier + j * 16)),
                                   _mm512_load_si512(kLaneJumps.increment + j * 16));
      // The zero-masking shift: g++ 12 warns about the undefined source of the plain one.
      __m512i v = _mm512_and_si512(_mm512_maskz_srli_epi32(0xffff, s, 16), low15);
      __mmask16 spin = _mm512_cmplt_epu32_mask(v, drawLimit);
      __m512i remainder = _mm512_mullo_epi32(v, modFactor);
      __mmask16 lottery = _mm512_cmplt_epu32_mask(v, lotteryLimit);
      __mmask16 variation = _mm512_mask_cmplt_epu32_mask(lottery, _mm512_mullo_epi32(v, thirdFactor), thirdBound);
      int shift = 16 * j;
      block.spin |= static_cast<uint64_t>(spin) << shift;
      block.winBase |= static_cast<uint64_t>(winMask(base, spin, remainder, baseBound)) << shift;
      block.winRaised |= static_cast<uint64_t>(winMask(raised, spin, remainder, raisedBound)) << shift;
      block.lottery |= static_cast<uint64_t>(lottery) << shift;
      block.variation |= static_cast<uint64_t>(variation) << shift;
    }
    blocks[b] = block;
    state = state * kBlockJump.multiplier + kBlockJump.increment;
  }
}

}  // namespace window_avx512

#include "window_play_impl.h"

WindowOutcome playWindowAvx512(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                               const RunReport& report, const ModeOdds& base, const ModeOdds& raised) {
  return window_avx512::playWindowWith<window_avx512::fillBlocks>(settings, random, counters, report, base, raised);
}

bool playQuietAvx512(const RunSettings& settings, RandomSource& random, RunCounters& counters, const ModeOdds& base,
                     const ModeOdds& raised, uint64_t maxSpins, uint32_t quiet) {
  using namespace window_avx512;
  Tally t(counters);
  const __m512i low15 = _mm512_set1_epi32(32767);
  const __m512i drawLimit = _mm512_set1_epi32(static_cast<int>(base.odds.drawLimit));
  const __m512i modFactor = _mm512_set1_epi32(static_cast<int>(base.odds.modFactor));
  const __m512i baseBound = _mm512_set1_epi32(static_cast<int>(base.odds.winBound));
  const __m512i raisedBound = _mm512_set1_epi32(static_cast<int>(raised.odds.winBound));
  const __m512i blockMultiplier = _mm512_set1_epi32(static_cast<int>(kJumps.multiplier[64]));
  const __m512i blockIncrement = _mm512_set1_epi32(static_cast<int>(kJumps.increment[64]));
  int16_t* histogram = counters.chainHistogram.data();
  uint32_t blockStart = random.state;  // the state before the block's first draw
  uint32_t used = random.state;        // the state after the last draw used
  int from = 0;                        // the block's draws already used by the last lottery
  uint64_t made = 0;               // spins made here
  uint64_t madeAtJackpot = 0;      // spins made here up to the last jackpot scored here
  bool scored = false;             // a jackpot was scored here
  bool won = false;
  // The lanes hold the states after the block's draws 1 to 64 and move on a block at a time,
  // whatever the jackpots in between.
  __m512i lanes[4];
  {
    const __m512i start = _mm512_set1_epi32(static_cast<int>(blockStart));
    for (int j = 0; j < 4; ++j)
      lanes[j] = _mm512_add_epi32(_mm512_mullo_epi32(start, _mm512_load_si512(kLaneJumps.multiplier + j * 16)),
                                  _mm512_load_si512(kLaneJumps.increment + j * 16));
  }
  // The mode in force: which draws win.
  const int16_t baseThreshold = base.threshold, raisedThreshold = raised.threshold;
  const ModeOdds* mode = t.threshold == base.threshold ? &base : &raised;
  __m512i bound = t.threshold == base.threshold ? baseBound : raisedBound;
  __mmask16 every = static_cast<__mmask16>(mode->odds.everyWin ? 0xffff : 0);  // every spin wins
  // A block makes at most 64 spins, so blocks are played while 64 remain before the stop.
  while (maxSpins - made >= 64 && (t.threshold == baseThreshold || t.threshold == raisedThreshold)) {
    __m512i remainder[4];
    __mmask16 spin[4], win[4];
    for (int j = 0; j < 4; ++j) {
      __m512i v = _mm512_and_si512(_mm512_maskz_srli_epi32(0xffff, lanes[j], 16), low15);
      spin[j] = _mm512_cmplt_epu32_mask(v, drawLimit);
      remainder[j] = _mm512_mullo_epi32(v, modFactor);
      win[j] = _mm512_kor(_mm512_mask_cmplt_epu32_mask(spin[j], remainder[j], bound), _mm512_kand(spin[j], every));
    }
    __mmask16 anyWin = _mm512_kor(_mm512_kor(win[0], win[1]), _mm512_kor(win[2], win[3]));
    if (_mm512_kortestz(anyWin, anyWin) && from == 0) {  // the whole block loses in this mode
      for (int j = 0; j < 4; ++j) made += static_cast<uint64_t>(__builtin_popcount(spin[j]));
    } else {
      uint64_t accepted = 0, wins = 0;
      for (int j = 0; j < 4; ++j) {
        accepted |= static_cast<uint64_t>(spin[j]) << (16 * j);
        wins |= static_cast<uint64_t>(win[j]) << (16 * j);
      }
      bool leave = false;
      for (;;) {
        uint64_t ahead = bitsFrom(from);
        uint64_t next = wins & ahead;
        if (next == 0) {  // the rest of the block loses
          made += static_cast<uint64_t>(__builtin_popcountll(accepted & ahead));
          break;
        }
        int first = countTrailingZeros(next);
        made += static_cast<uint64_t>(__builtin_popcountll(accepted & ahead & (~uint64_t{0} >> (63 - first))));
        uint32_t afterWin = blockStart * kJumps.multiplier[first + 1] + kJumps.increment[first + 1];
        if (quiet == 0) {  // a jackpot to report: the caller scores it
          used = afterWin;
          won = true;
          leave = true;
          break;
        }
        // The variation lottery, drawn here: the first draw below 30000 after the winning one.
        uint32_t lottery = afterWin;
        bool variation;
        int draws = drawLottery(lottery, variation);
        int16_t before = t.threshold;
        score(t, variation, settings.multiplier, histogram);
        madeAtJackpot = made;
        scored = true;
        --quiet;
        from = first + 1 + draws;
        used = lottery;
        if (t.threshold != before) {  // the mode changed: this block's wins are found again
          if (!(t.threshold == baseThreshold || t.threshold == raisedThreshold)) {
            leave = true;
            break;
          }
          mode = t.threshold == base.threshold ? &base : &raised;
          bound = t.threshold == base.threshold ? baseBound : raisedBound;
          every = static_cast<__mmask16>(mode->odds.everyWin ? 0xffff : 0);
          wins = 0;
          for (int j = 0; j < 4; ++j) {
            __mmask16 w = mode->odds.everyWin ? spin[j] : _mm512_mask_cmplt_epu32_mask(spin[j], remainder[j], bound);
            wins |= static_cast<uint64_t>(w) << (16 * j);
          }
        }
        if (from >= 64) break;  // the lottery used up the block, perhaps more
      }
      if (leave) break;
      // A lottery that ran into the next block has used its first draws.
      from = from > 64 ? from - 64 : 0;
      if (from >= 64) break;
    }
    blockStart = blockStart * kJumps.multiplier[64] + kJumps.increment[64];
    if (from == 0) used = blockStart;  // the whole block was used, and no lottery ran past it
    for (int j = 0; j < 4; ++j) lanes[j] = _mm512_add_epi32(_mm512_mullo_epi32(lanes[j], blockMultiplier), blockIncrement);
  }
  t.spins += static_cast<uint32_t>(made);
  t.dry = scored ? static_cast<uint32_t>(made - madeAtJackpot) : t.dry + static_cast<uint32_t>(made);
  t.storeTo(counters);
  random.state = used;
  return won;
}
