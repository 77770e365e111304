// The jackpots of a piece's inside counted sixteen at a time with AVX-512 (jackpot_count_wide.h):
// the modes, the chains' ends and the sums in vectors, each dry spell's bin worked out in them
// too, and then only the bins' counts added one by one.
#include "study/play/jackpot_count_wide.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>
#include <cstddef>

namespace study {

namespace {

constexpr uint32_t kShort = 16;  // dry spells shorter than this count in copies of their bins
constexpr uint32_t kCopies = 8;  // taken in turn, so that no count waits for the one before

}  // namespace

__attribute__((target("avx512f,popcnt"))) bool countInsideAvx512(
    RunState& run, const JackpotEntry* entries, uint32_t count) {
  static_assert(sizeof(JackpotEntry) == 16 && offsetof(JackpotEntry, dryCount) == 4);
  LengthHistogram* dry[2] = {&run.histograms->dry[kBase], &run.histograms->dry[kRaised]};
  const uint32_t bound = static_cast<uint32_t>(std::min<size_t>(dry[kBase]->bound(), ~uint32_t{0}));
  alignas(64) uint64_t shortOnes[2][kCopies][kShort] = {};
  alignas(64) uint64_t* bins[kCountPass];
  // Where chains begin and finish, in jackpots from the first, with room for a vector past them.
  alignas(64) int32_t begins[kCountPass + 16], ends[kCountPass + 16];
  __mmask16 raisedAt[kCountPass / 16];  // the mode over each dry spell, for those past the bound
  uint64_t unread = 0;  // the bin of a dry spell past the bound, which end() counts instead
  uint32_t begun = 0, ending = 0, variations = 0, past = 0;

  const __m512i one = _mm512_set1_epi32(1), two = _mm512_set1_epi32(2);
  const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  // Dword 0 (the kind's byte) and dword 1 (the dry spell) of each of eight entries in two vectors.
  const __m512i fields = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
  // A short dry spell's bin in shortOnes, less its mode's and length's parts: the lane's copy.
  const __m512i copyOf = _mm512_maskz_slli_epi32(0xffff, _mm512_and_si512(lane, _mm512_set1_epi32(kCopies - 1)), 4);
  const __m512i baseBins = _mm512_set1_epi64(reinterpret_cast<int64_t>(dry[kBase]->endedBins()));
  const __m512i raisedBins = _mm512_set1_epi64(reinterpret_cast<int64_t>(dry[kRaised]->endedBins()));
  const __m512i shortBins = _mm512_set1_epi64(reinterpret_cast<int64_t>(&shortOnes[0][0][0]));
  const __m512i unreadBin = _mm512_set1_epi64(reinterpret_cast<int64_t>(&unread));
  // The two kinds before the first jackpot that leave the raised mode as the run has it, in the
  // last lanes (as in the portable count).
  const int left0 = run.raisedLeft;
  const LastKinds start = lastKindsOf(left0);
  __m512i before = _mm512_maskz_set1_epi32(0x4000, static_cast<int>(start.beforeLast));
  before = _mm512_mask_set1_epi32(before, 0x8000, static_cast<int>(start.last));
  __m512i spins = _mm512_setzero_si512(), longestBase = spins, longestRaised = spins;
  __m512i lastKinds = before, lastBefore = _mm512_maskz_alignr_epi32(0xffff, before, before, 15);
  uint32_t lastLanes = 16;
  for (uint32_t first = 0; first < count; first += 16) {
    const uint32_t lanes = std::min(16u, count - first);
    const __mmask16 valid = static_cast<__mmask16>((1u << lanes) - 1);
    __m512i quarter[4];
    for (uint32_t q = 0; q < 4; ++q) {  // four entries a vector, their four words each
      const uint32_t entriesHere = std::min(4u, lanes - std::min(lanes, 4 * q));
      const __mmask16 words = static_cast<__mmask16>((1u << (4 * entriesHere)) - 1);
      quarter[q] = _mm512_maskz_loadu_epi32(words, entries + first + 4 * q);
    }
    const __m512i low = _mm512_permutex2var_epi32(quarter[0], fields, quarter[1]);
    const __m512i high = _mm512_permutex2var_epi32(quarter[2], fields, quarter[3]);
    const __m512i kinds = _mm512_and_si512(_mm512_maskz_shuffle_i64x2(0xff, low, high, 0x44), _mm512_set1_epi32(0xff));
    const __m512i lengths = _mm512_maskz_mov_epi32(valid, _mm512_maskz_shuffle_i64x2(0xff, low, high, 0xee));
    const __m512i kind1 = _mm512_maskz_alignr_epi32(0xffff, kinds, before, 15), kind2 = _mm512_maskz_alignr_epi32(0xffff, kinds, before, 14);
    // Raised after a variation jackpot, and after a normal one that a variation jackpot renewed.
    const __mmask16 raised =
        _mm512_mask_test_epi32_mask(valid, _mm512_or_si512(kind1, _mm512_and_si512(_mm512_maskz_srli_epi32(0xffff, kind1, 1), kind2)), one);
    const __mmask16 variation = _mm512_mask_test_epi32_mask(valid, kinds, one);
    const __mmask16 starts = variation & static_cast<__mmask16>(~raised);
    const __mmask16 finishes = _mm512_mask_test_epi32_mask(valid, _mm512_and_si512(kinds, kind1), two);
    const __m512i at = _mm512_add_epi32(lane, _mm512_set1_epi32(static_cast<int>(first)));
    _mm512_storeu_si512(begins + begun, _mm512_maskz_compress_epi32(starts, at));
    _mm512_storeu_si512(ends + ending, _mm512_maskz_compress_epi32(finishes, at));
    begun += static_cast<uint32_t>(__builtin_popcount(starts));
    ending += static_cast<uint32_t>(__builtin_popcount(finishes));
    variations += static_cast<uint32_t>(__builtin_popcount(variation));
    longestBase = _mm512_mask_max_epu32(longestBase, static_cast<__mmask16>(valid & ~raised), longestBase, lengths);
    longestRaised = _mm512_mask_max_epu32(longestRaised, raised, longestRaised, lengths);
    const __mmask16 isShort = _mm512_cmplt_epu32_mask(lengths, _mm512_set1_epi32(kShort));
    const __mmask16 isPast = _mm512_mask_cmpge_epu32_mask(valid, lengths, _mm512_set1_epi32(static_cast<int>(bound)));
    const __m512i shortBin = _mm512_add_epi32(_mm512_add_epi32(copyOf, lengths),
                                              _mm512_maskz_mov_epi32(raised, _mm512_set1_epi32(kCopies * kShort)));
    for (uint32_t h = 0; h < 2; ++h) {
      const __m256i half = h == 0 ? _mm512_maskz_extracti64x4_epi64(0xf, lengths, 0) : _mm512_maskz_extracti64x4_epi64(0xf, lengths, 1);
      const __m256i shortHalf = h == 0 ? _mm512_maskz_extracti64x4_epi64(0xf, shortBin, 0) : _mm512_maskz_extracti64x4_epi64(0xf, shortBin, 1);
      const __m512i length = _mm512_maskz_cvtepu32_epi64(0xff, half);
      spins = _mm512_add_epi64(spins, length);
      const __mmask8 r = static_cast<__mmask8>(raised >> (8 * h)), s = static_cast<__mmask8>(isShort >> (8 * h));
      const __mmask8 p = static_cast<__mmask8>(isPast >> (8 * h));
      __m512i bin = _mm512_add_epi64(_mm512_mask_blend_epi64(r, baseBins, raisedBins), _mm512_maskz_slli_epi64(0xff, length, 3));
      bin = _mm512_mask_blend_epi64(s, bin, _mm512_add_epi64(shortBins, _mm512_maskz_slli_epi64(0xff, _mm512_maskz_cvtepu32_epi64(0xff, shortHalf), 3)));
      bin = _mm512_mask_blend_epi64(p, bin, unreadBin);
      _mm512_storeu_si512(bins + first + 8 * h, bin);
    }
    past |= isPast;
    raisedAt[first / 16] = raised;
    lastKinds = kinds, lastBefore = kind1, lastLanes = lanes;
    before = kinds;
  }
  // The reductions by hand: g++ 12 warns about the undefined sources in its own.
  alignas(64) uint64_t spinLanes[8];
  _mm512_store_si512(spinLanes, spins);
  uint64_t passSpins = 0;
  for (uint64_t lanesSpins : spinLanes) passSpins += lanesSpins;
  PlayCounts& played = run.figures->played;
  if (played.spins + passSpins > run.pieceSpins) return false;  // the piece ends among them

  for (uint32_t i = 0; i < count; ++i) ++*bins[i];
  if (past != 0) {  // dry spells past the bound, which the histograms count with how far past
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t length = static_cast<uint32_t>(entries[i].dryCount);
      if (length < bound) continue;
      dry[((raisedAt[i / 16] >> (i % 16)) & 1u) != 0 ? kRaised : kBase]->end(length);
    }
  }
  for (size_t mode : {kBase, kRaised}) {
    uint64_t* ended = dry[mode]->endedBins();
    for (uint32_t length = 0; length < kShort; ++length) {
      uint64_t sum = 0;
      for (uint32_t copy = 0; copy < kCopies; ++copy) sum += shortOnes[mode][copy][length];
      ended[length] += sum;
    }
  }
  alignas(64) uint32_t longestLanes[2][16];
  _mm512_store_si512(longestLanes[kBase], longestBase);
  _mm512_store_si512(longestLanes[kRaised], longestRaised);
  const uint64_t longest[2] = {*std::max_element(longestLanes[kBase], longestLanes[kBase] + 16),
                               *std::max_element(longestLanes[kRaised], longestLanes[kRaised] + 16)};
  dry[kBase]->lengthSeen(longest[kBase]), dry[kRaised]->lengthSeen(longest[kRaised]);

  // Each finished chain began at the start before its finish, or (the first, where a chain was
  // running when the pass began) where it began in the run.
  RunFigures& figures = *run.figures;
  const bool openBefore = left0 > 0;
  for (uint32_t i = 0; i < ending; ++i) {
    const uint64_t length = openBefore && i == 0 ? static_cast<uint64_t>(ends[0]) + 1 + run.chainLength
                                                 : static_cast<uint64_t>(ends[i] - begins[i - (openBefore ? 1 : 0)] + 1);
    run.histograms->chains.end(length);
    played.chainTotal += length;
    figures.maxChain = std::max(figures.maxChain, length);
  }
  alignas(64) int32_t kindsAt[16], beforeAt[16];
  _mm512_store_si512(kindsAt, lastKinds);
  _mm512_store_si512(beforeAt, lastBefore);
  const int left = raisedLeftAfter({static_cast<uint32_t>(kindsAt[lastLanes - 1]), static_cast<uint32_t>(beforeAt[lastLanes - 1])});
  played.chainsFinished += ending;
  played.chainsBegun += begun;
  played.spins += passSpins, played.jackpots += count, played.variations += variations;
  figures.longestDry = std::max({figures.longestDry, longest[kBase], longest[kRaised]});
  if (left == 0) run.chainLength = 0;
  else if (begun > 0) run.chainLength = count - static_cast<uint32_t>(begins[begun - 1]);
  else run.chainLength += count;
  run.raisedLeft = left;
  return true;
}

}  // namespace study
#endif
