#include "study/play/jackpot_count.h"

#include <algorithm>
#include <cstdint>

namespace study {

void RunState::endPiece(uint64_t spins) {
  const PlayCounts& played = figures->played;
  uint64_t dry = spins - played.spins;
  if (dry > 0) histograms->dry[mode()].cut(dry);
  if (chainLength > 0) histograms->chains.cut(chainLength);
  figures->piece.counts = played;
  figures->piece.counts.spins = spins;
  pieceOpen = false;
}

template <bool kUndo>
void recordJackpot(RunState& run, const JackpotEntry& entry) {
  RunFigures& figures = *run.figures;
  PlayCounts& played = figures.played;
  auto ended = [](LengthHistogram& histogram, uint64_t length) {
    if constexpr (kUndo) histogram.unend(length);
    else histogram.end(length);
  };
  // The dry spell ends with this spin; dryCount wraps at 32 bits, and no dry spell reaches 2^32.
  uint64_t dry = static_cast<uint32_t>(entry.dryCount);
  if (run.pieceOpen && played.spins + dry > run.pieceSpins) run.endPiece(run.pieceSpins);
  if (run.pieceOpen) ended(run.histograms->dry[run.mode()], dry);
  played.spins += dry;
  ++played.jackpots;
  figures.longestDry = std::max(figures.longestDry, dry);
  switch (entry.kind) {
    case JackpotKind::Variation:
      ++played.variations;
      if (run.raisedLeft == 0) ++played.chainsBegun;
      run.raisedLeft = 2;
      ++run.chainLength;
      break;
    case JackpotKind::NormalInVariation:
      ++run.chainLength;
      if (--run.raisedLeft == 0 && run.carried) {
        run.carried = false;
        run.carriedEnd = run.chainLength;
        run.chainLength = 0;
      } else if (run.raisedLeft == 0) {
        if (run.pieceOpen) ended(run.histograms->chains, run.chainLength);
        ++played.chainsFinished;
        played.chainTotal += run.chainLength;
        figures.maxChain = std::max(figures.maxChain, run.chainLength);
        run.chainLength = 0;
      }
      break;
    case JackpotKind::Normal:
      break;
  }
}

template void recordJackpot<false>(RunState&, const JackpotEntry&);
template void recordJackpot<true>(RunState&, const JackpotEntry&);

namespace {

static_assert(static_cast<int>(JackpotKind::Normal) == 0 && static_cast<int>(JackpotKind::Variation) == 1 &&
              static_cast<int>(JackpotKind::NormalInVariation) == 2);

// The most jackpots counted in one pass: their finished chains wait in a buffer of this size.
constexpr uint32_t kPass = 256;

// Short dry spells, which follow one another in the same few bins (at short odds a raised mode
// that wins every spin makes them all 1 long), are counted in copies of their bins taken in
// turn, so that no count waits for the one before it to be stored; the copies are added up after
// the pass.
constexpr size_t kShort = 16, kCopies = 4;

// What a pass's jackpots add up to whatever the order: their dry spells, variation jackpots and
// longest dry spell, in a loop of its own that nothing waits on.
struct PassSums {
  uint64_t spins = 0, variations = 0, longestDry = 0;
};

PassSums sumsOf(const JackpotEntry* entries, uint32_t count) {
  PassSums sums;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t length = static_cast<uint32_t>(entries[i].dryCount);
    sums.spins += length;
    sums.variations += entries[i].kind == JackpotKind::Variation ? 1 : 0;
    sums.longestDry = std::max(sums.longestDry, length);
  }
  return sums;
}

// Jackpots inside the piece (kOpen) or past it, none carrying a chain from before the stretch.
// Each jackpot's kind only selects values: the finished chains are written to a buffer whose end
// moves on when one finishes, and counted after the pass; the chains begun are those finished
// and the one open at the end, less the one open at the start.
template <bool kOpen>
void countInside(RunState& run, const JackpotEntry* entries, uint32_t count, const PassSums& sums) {
  uint64_t chain = run.chainLength;
  uint64_t left = static_cast<uint64_t>(run.raisedLeft);
  const uint64_t openBefore = left > 0 ? 1 : 0;
  LengthHistogram* dry[2] = {&run.histograms->dry[kBase], &run.histograms->dry[kRaised]};
  // The mode's bins picked by arithmetic on their addresses, not by a load that would wait for it.
  const uintptr_t baseBins = reinterpret_cast<uintptr_t>(dry[kBase]->endedBins());
  const uintptr_t apart = reinterpret_cast<uintptr_t>(dry[kRaised]->endedBins()) - baseBins;
  const uint64_t bound = dry[kBase]->bound();
  uint64_t longestBase = 0, longestRaised = 0;
  uint64_t shortOnes[2][kCopies][kShort] = {};
  uint64_t ends[kPass];
  uint32_t ending = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t raised = left > 0 ? 1 : 0, inRaised = uint64_t{0} - raised;  // all ones in the raised mode
    if constexpr (kOpen) {
      const uint64_t length = static_cast<uint32_t>(entries[i].dryCount);
      // The bin or its short copy, picked by a mask: a raised mode that wins often makes the
      // lengths fall on both sides of kShort at random.
      const uintptr_t wide = baseBins + (apart & inRaised) + length * sizeof(uint64_t);
      const uintptr_t narrow = reinterpret_cast<uintptr_t>(&shortOnes[raised][i % kCopies][length % kShort]);
      const uintptr_t isShort = uintptr_t{0} - (length < kShort ? 1 : 0);
      if (length < bound) [[likely]] ++*reinterpret_cast<uint64_t*>(wide ^ ((wide ^ narrow) & isShort));
      else dry[raised]->end(length);
      longestBase = std::max(longestBase, length & ~inRaised);
      longestRaised = std::max(longestRaised, length & inRaised);
    }
    // Normal 0, Variation 1, NormalInVariation 2: the kind's two bits are what it does.
    const uint64_t kind = static_cast<uint8_t>(entries[i].kind);
    const uint64_t variation = kind & 1, inChain = kind >> 1, renewed = uint64_t{0} - variation;
    chain += variation | inChain;
    left = ((left - inChain) & ~renewed) | (2 & renewed);
    const uint64_t finish = inChain & (left == 0 ? 1 : 0);
    ends[ending] = chain;
    ending += static_cast<uint32_t>(finish);
    chain &= finish - 1;
  }
  if constexpr (kOpen) {
    dry[kBase]->lengthSeen(longestBase), dry[kRaised]->lengthSeen(longestRaised);
    for (size_t mode : {kBase, kRaised})
      for (size_t copy = 0; copy < kCopies; ++copy)
        for (size_t length = 0; length < kShort; ++length) dry[mode]->endedBins()[length] += shortOnes[mode][copy][length];
    for (uint32_t i = 0; i < ending; ++i) run.histograms->chains.end(ends[i]);
  }
  RunFigures& figures = *run.figures;
  PlayCounts& played = figures.played;
  for (uint32_t i = 0; i < ending; ++i) played.chainTotal += ends[i], figures.maxChain = std::max(figures.maxChain, ends[i]);
  played.chainsFinished += ending;
  played.chainsBegun += ending + (left > 0 ? 1 : 0) - openBefore;
  played.spins += sums.spins, played.jackpots += count, played.variations += sums.variations;
  figures.longestDry = std::max(figures.longestDry, sums.longestDry);
  run.chainLength = chain;
  run.raisedLeft = static_cast<int>(left);
}

}  // namespace

void countJackpots(RunState& run, const JackpotEntry* entries, uint32_t count) {
  for (uint32_t first = 0; first < count; first += kPass) {
    const uint32_t n = std::min(kPass, count - first);
    const JackpotEntry* pass = entries + first;
    const PassSums sums = sumsOf(pass, n);
    if (run.carried || (run.pieceOpen && run.figures->played.spins + sums.spins > run.pieceSpins)) {
      // The piece may end among them, or a chain from before the stretch finish.
      RunFigures figures = *run.figures;
      RunState local = run;
      local.figures = &figures;
      for (uint32_t i = 0; i < n; ++i) recordJackpot<false>(local, pass[i]);
      local.figures = run.figures;
      *run.figures = figures;
      run = local;
    } else if (run.pieceOpen) {
      countInside<true>(run, pass, n, sums);
    } else {
      countInside<false>(run, pass, n, sums);
    }
  }
}

}  // namespace study
