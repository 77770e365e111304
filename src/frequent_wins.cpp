#include "frequent_wins.h"

namespace {

uint32_t step(uint32_t state) { return state * kStepMultiplier + kStepIncrement; }
uint32_t drawOf(uint32_t state) { return (state >> 16) & 32767u; }

// The scalar counters, kept in registers between reports; the 32-bit ones unsigned, to wrap.
struct Tally {
  uint32_t spins, jackpots, dry, variations, series, chainTotal;
  int16_t chainLength, maxChain, raisedLeft, threshold;

  explicit Tally(const RunCounters& c)
      : spins(static_cast<uint32_t>(c.spinCount)),
        jackpots(static_cast<uint32_t>(c.jackpotCount)),
        dry(static_cast<uint32_t>(c.dryCount)),
        variations(static_cast<uint32_t>(c.variationCount)),
        series(static_cast<uint32_t>(c.seriesCount)),
        chainTotal(static_cast<uint32_t>(c.chainTotal)),
        chainLength(c.chainLength),
        maxChain(c.maxChain),
        raisedLeft(c.raisedLeft),
        threshold(c.threshold) {}
  void storeTo(RunCounters& c) const {
    c.spinCount = static_cast<int32_t>(spins);
    c.jackpotCount = static_cast<int32_t>(jackpots);
    c.dryCount = static_cast<int32_t>(dry);
    c.variationCount = static_cast<int32_t>(variations);
    c.seriesCount = static_cast<int32_t>(series);
    c.chainTotal = static_cast<int32_t>(chainTotal);
    c.chainLength = chainLength;
    c.maxChain = maxChain;
    c.raisedLeft = raisedLeft;
    c.threshold = threshold;
  }
};

// Chooses a when `mask` is all ones, b when it is zero, without a branch.
int32_t select(int32_t mask, int32_t a, int32_t b) { return (a & mask) | (b & ~mask); }

// The bookkeeping of scoreJackpot in arithmetic instead of branches, which the compilers keep.
JackpotKind score(Tally& t, bool variation, int16_t multiplier, int16_t* histogram) {
  ++t.jackpots;
  int32_t var = variation;
  int32_t isVariation = -var;
  int32_t raised = t.raisedLeft;
  int32_t inRaised = raised > 0;
  int32_t finished = (var ^ 1) & (raised == 1);
  int32_t isFinished = -finished;
  t.variations += static_cast<uint32_t>(var);
  t.series += static_cast<uint32_t>(var & (raised == 0));
  int16_t length = static_cast<int16_t>(t.chainLength + (var | inRaised));
  t.raisedLeft = static_cast<int16_t>(select(isVariation, 2, raised - inRaised));
  int32_t keeps = -(inRaised & (finished ^ 1));  // a jackpot inside the chain keeps the threshold
  t.threshold = static_cast<int16_t>(select(isVariation, multiplier, select(keeps, t.threshold, 1)));
  int16_t& cell = histogram[histogramIndex(length)];
  cell = static_cast<int16_t>(cell + finished);
  t.chainTotal += static_cast<uint32_t>(static_cast<int32_t>(length) & isFinished);
  int32_t longer = -(finished & (length > t.maxChain));
  t.maxChain = static_cast<int16_t>(select(longer, length, t.maxChain));
  t.chainLength = static_cast<int16_t>(length & ~isFinished);
  return static_cast<JackpotKind>(var + 2 * ((var ^ 1) & inRaised));
}

}  // namespace

FrequentOutcome playFrequentWins(const RunSettings& settings, RandomSource& random, RunCounters& counters,
                                 const RunReport& report, const ModeOdds& base, const ModeOdds& raised) {
  Tally t(counters);
  uint32_t s = random.state;
  const uint32_t drawLimit = static_cast<uint32_t>(settings.drawLimit);
  const uint32_t modFactor = base.odds.modFactor;
  const uint32_t spinLimit = static_cast<uint32_t>(settings.spinLimit);
  const uint32_t jackpotLimit = static_cast<uint32_t>(settings.jackpotLimit);
  // The win bound of each mode in 64 bits, where every win is 2^32.
  const uint64_t baseBound = base.odds.everyWin ? uint64_t{1} << 32 : base.odds.winBound;
  const uint64_t raisedBound = raised.odds.everyWin ? uint64_t{1} << 32 : raised.odds.winBound;
  FrequentOutcome outcome;
  for (;;) {
    bool isBase = t.threshold == base.threshold;
    if (!(isBase ? base.frequent : raised.frequent && t.threshold == raised.threshold)) {
      outcome = FrequentOutcome::ModeChanged;
      break;
    }
    // Spin by spin to the next win or the stop: the spins left as the stop test counts them.
    uint32_t spinsLeft = t.jackpots == jackpotLimit ? 1u : spinLimit - t.spins;  // 0 stands for 2^32
    uint64_t bound = isBase ? baseBound : raisedBound;
    uint32_t spins = 0;
    bool won;
    do {
      uint32_t v;
      do v = drawOf(s = step(s));
      while (v >= drawLimit);
      ++spins;
      won = static_cast<uint64_t>(v * modFactor) < bound;
    } while (!won && spins != spinsLeft);
    t.spins += spins;
    t.dry += spins;
    if (!won) {
      outcome = FrequentOutcome::Stopped;
      break;
    }
    // The variation lottery: the first draw below 30000, taken without a branch nine times in ten.
    uint32_t s1 = step(s), s2 = step(s1);
    bool firstBelow = drawOf(s1) < 30000;
    s = firstBelow ? s1 : s2;
    uint32_t v = drawOf(s);
    while (v >= 30000) v = drawOf(s = step(s));
    bool variation = v * 0xAAAAAAABu <= 0x55555555u;  // v mod 3 is 0
    JackpotKind kind = score(t, variation, settings.multiplier, counters.chainHistogram.data());
    JackpotEntry entry{kind, static_cast<int32_t>(t.dry), static_cast<int32_t>(t.jackpots),
                       static_cast<int32_t>(t.spins)};
    t.dry = 0;
    bool ok = report.logJackpot == nullptr || report.logJackpot(report.context, settings, entry);
    if (ok && settings.logToFile && entry.jackpotCount % 1000 == 0 && report.logProgress != nullptr)
      ok = report.logProgress(report.context, settings, entry);
    if (!ok) {
      outcome = FrequentOutcome::ReportFailed;
      break;
    }
    if (t.spins == spinLimit || t.jackpots == jackpotLimit) {
      outcome = FrequentOutcome::Stopped;
      break;
    }
  }
  t.storeTo(counters);
  random.state = s;
  return outcome;
}
