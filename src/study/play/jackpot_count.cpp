#include "study/play/jackpot_count.h"

#include <algorithm>
#include <cstdint>

#include "study/play/jackpot_count_wide.h"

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
constexpr uint32_t kPass = kCountPass;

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
// Nothing a jackpot does waits on the ones before it but through their kinds: the mode in force
// over a jackpot's dry spell is raised after a variation jackpot, and after a normal one in the
// raised mode that the variation jackpot just before it renewed (a second one finishes the
// chain); a chain begins at a variation jackpot won in the base mode and finishes at the second
// of two normal ones in a row in the raised mode. So each jackpot reads the two kinds before it,
// and the finished chains' lengths come from where they began and finished, written to two
// buffers whose ends move on only when one does, and counted after the pass.
template <bool kOpen>
void countInside(RunState& run, const JackpotEntry* entries, uint32_t count, const PassSums& sums) {
  // The two kinds before the first jackpot that leave the raised mode as the run has it.
  const LastKinds start = lastKindsOf(run.raisedLeft);
  uint64_t before = start.last, beforeThat = start.beforeLast;
  // Where chains begin and finish, in jackpots from the first; each finished chain began at the
  // start before its finish, one that runs on from before the pass where it began in the run.
  int64_t begins[kPass + 1];
  uint64_t ends[kPass];
  uint32_t begun = 0, ending = 0;
  if (run.raisedLeft > 0) begins[begun++] = -static_cast<int64_t>(run.chainLength);
  LengthHistogram* dry[2] = {&run.histograms->dry[kBase], &run.histograms->dry[kRaised]};
  // The mode's bins picked by arithmetic on their addresses, not by a load that would wait for it.
  const uintptr_t baseBins = reinterpret_cast<uintptr_t>(dry[kBase]->endedBins());
  const uintptr_t apart = reinterpret_cast<uintptr_t>(dry[kRaised]->endedBins()) - baseBins;
  const uint64_t bound = dry[kBase]->bound();
  uint64_t longestBase = 0, longestRaised = 0;
  uint64_t shortOnes[2][kCopies][kShort] = {};
  for (uint32_t i = 0; i < count; ++i) {
    // Normal 0, Variation 1, NormalInVariation 2: the kind's two bits are what it does, and
    // plain arithmetic on them leaves the compiler no branch to make of a coin toss.
    const uint64_t kind = static_cast<uint8_t>(entries[i].kind);
    const uint64_t raised = (before | ((before >> 1) & beforeThat)) & 1;
    begins[begun] = static_cast<int64_t>(i);
    begun += static_cast<uint32_t>(kind & ~raised & 1);
    ends[ending] = i;
    ending += static_cast<uint32_t>(kind & before) >> 1;
    beforeThat = before;
    before = kind;
    if constexpr (kOpen) {
      // The bin or its short copy, picked by a mask (a select becomes a branch): a raised mode
      // that wins often makes the lengths fall on both sides of kShort at random.
      const uint64_t inRaised = uint64_t{0} - raised;  // all ones in the raised mode
      const uint64_t length = static_cast<uint32_t>(entries[i].dryCount);
      const uintptr_t wide = baseBins + (apart & inRaised) + length * sizeof(uint64_t);
      const uintptr_t narrow = reinterpret_cast<uintptr_t>(&shortOnes[raised][i % kCopies][length % kShort]);
      const uintptr_t isShort = uintptr_t{0} - (length < kShort ? 1 : 0);
      if (length < bound) [[likely]] ++*reinterpret_cast<uint64_t*>(wide ^ ((wide ^ narrow) & isShort));
      else dry[raised]->end(length);
      longestBase = std::max(longestBase, length & ~inRaised);
      longestRaised = std::max(longestRaised, length & inRaised);
    }
  }
  for (uint32_t i = 0; i < ending; ++i) ends[i] = static_cast<uint64_t>(static_cast<int64_t>(ends[i]) + 1 - begins[i]);
  if constexpr (kOpen) {
    dry[kBase]->lengthSeen(longestBase), dry[kRaised]->lengthSeen(longestRaised);
    for (size_t mode : {kBase, kRaised})
      for (size_t copy = 0; copy < kCopies; ++copy)
        for (size_t length = 0; length < kShort; ++length) dry[mode]->endedBins()[length] += shortOnes[mode][copy][length];
    for (uint32_t i = 0; i < ending; ++i) run.histograms->chains.end(ends[i]);
  }
  const int left = raisedLeftAfter({static_cast<uint32_t>(before), static_cast<uint32_t>(beforeThat)});
  RunFigures& figures = *run.figures;
  PlayCounts& played = figures.played;
  for (uint32_t i = 0; i < ending; ++i) played.chainTotal += ends[i], figures.maxChain = std::max(figures.maxChain, ends[i]);
  played.chainsFinished += ending;
  played.chainsBegun += begun - (run.raisedLeft > 0 ? 1 : 0);
  played.spins += sums.spins, played.jackpots += count, played.variations += sums.variations;
  figures.longestDry = std::max(figures.longestDry, sums.longestDry);
  run.chainLength = left > 0 ? static_cast<uint64_t>(static_cast<int64_t>(count) - begins[begun - 1]) : 0;
  run.raisedLeft = left;
}

// The inside of a piece counted with vector instructions, where the processor has them.
using WideCount = bool (*)(RunState&, const JackpotEntry*, uint32_t);
WideCount wideCount() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("popcnt")) return countInsideAvx512;
#endif
  return nullptr;
}

void countJackpotsWith(RunState& run, const JackpotEntry* entries, uint32_t count, WideCount wide) {
  for (uint32_t first = 0; first < count; first += kPass) {
    const uint32_t n = std::min(kPass, count - first);
    const JackpotEntry* pass = entries + first;
    if (wide != nullptr && !run.carried && run.pieceOpen && wide(run, pass, n)) continue;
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

}  // namespace

void countJackpots(RunState& run, const JackpotEntry* entries, uint32_t count) {
  static const WideCount wide = wideCount();
  countJackpotsWith(run, entries, count, wide);
}

void countJackpotsPortable(RunState& run, const JackpotEntry* entries, uint32_t count) {
  countJackpotsWith(run, entries, count, nullptr);
}

}  // namespace study
