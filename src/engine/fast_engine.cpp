#include "engine/fast_engine.h"

#include "engine/base_blocks.h"
#include "engine/draw_scan.h"
#include "engine/machine.h"
#include "engine/window_play.h"

namespace {

// The odds of the two thresholds a run uses (1 and the multiplier), made once, so that changing
// mode after a jackpot costs no division; and of any other, which only prepared counters hold.
class OddsCache {
 public:
  // With `windows` off no mode is played on classified windows: filled draw by draw they cost
  // more than the scan's own draw-by-draw loop.
  OddsCache(const RunSettings& settings, bool windows) : settings_(settings), windows_(windows) {
    base_ = make(1);
    raised_ = make(settings.multiplier);
  }
  const ModeOdds& base() const { return base_; }
  const ModeOdds& raised() const { return raised_; }
  const ModeOdds& lookup(int16_t threshold) {
    if (base_.threshold == threshold) return base_;
    if (raised_.threshold == threshold) return raised_;
    if (other_.threshold != threshold || other_.odds.drawLimit == 0) other_ = make(threshold);
    return other_;
  }

 private:
  ModeOdds make(int16_t threshold) const {
    ModeOdds mode;
    mode.threshold = threshold;
    mode.odds = makeDrawOdds(settings_.drawLimit, settings_.denominator, threshold);
    mode.frequent = windows_ && threshold > 0 && threshold * kFrequentOdds >= settings_.denominator;
    return mode;
  }
  const RunSettings& settings_;
  bool windows_;
  ModeOdds base_, raised_, other_;
};

// Whether the window and quiet plays can take the run from `counters`. They know the mode in
// force by raisedLeft alone (0, 1 or 2, with threshold 1 only at 0), as every run has it from
// its start; prepared counters may not, and are played by the scan until they do. They also
// leave the stop of a run whose jackpot limit stands met to the scan.
bool windowPlayable(const RunSettings& settings, const RunCounters& counters) {
  return counters.raisedLeft >= 0 && counters.raisedLeft <= 2 &&
         counters.threshold == thresholdOf(counters.raisedLeft, settings.multiplier) &&
         counters.jackpotCount != settings.jackpotLimit;
}

// The spins left before the stop test can be met: one when the jackpot limit stands met (the
// next spin stops the run unless it wins), else up to the spin limit, 2^32 when it has just
// been passed.
uint64_t spinsUntilStop(const RunSettings& settings, const RunCounters& counters) {
  if (counters.jackpotCount == settings.jackpotLimit) return 1;
  uint32_t left = static_cast<uint32_t>(settings.spinLimit) - static_cast<uint32_t>(counters.spinCount);
  return left == 0 ? uint64_t{1} << 32 : left;
}

// The jackpots that may be scored from here before the one that meets the jackpot limit, which
// the caller scores itself.
uint32_t jackpotsBeforeLimit(const RunSettings& settings, const RunCounters& counters) {
  uint32_t toLimit = static_cast<uint32_t>(settings.jackpotLimit) - static_cast<uint32_t>(counters.jackpotCount);
  return toLimit == 0 ? 0 : toLimit - 1;
}

// How many jackpots from here the quiet play may score itself: all before the next one that the
// report wants and before the jackpot limit.
uint32_t quietAllowance(const RunSettings& settings, const RunCounters& counters, const RunReport& report) {
  uint32_t jackpots = static_cast<uint32_t>(counters.jackpotCount);
  uint32_t beforeReport = nextReported(settings, report, jackpots) - jackpots - 1;
  uint32_t beforeLimit = jackpotsBeforeLimit(settings, counters);
  return beforeReport < beforeLimit ? beforeReport : beforeLimit;
}

// What an engine plays with: its scan, and its quiet and window plays where it has them. The
// portable engine plays no windows: filled draw by draw, they cost more than the scan's own
// draw-by-draw loop.
struct EnginePlays {
  DrawScan scan = scanDrawsPortable;
  bool hasWindow = false;
  WindowPlay window = nullptr;
  QuietPlay quiet = nullptr;  // only with AVX-512
};

EnginePlays playsOf(SpinEngine engine) {
  EnginePlays plays;
#if DRAVO_X86_KERNELS
  if (engine == SpinEngine::Avx512) plays = {scanDrawsAvx512, true, playWindowAvx512, playQuietAvx512};
  if (engine == SpinEngine::Avx2) plays = {scanDrawsAvx2, true, playWindowAvx2, nullptr};
#endif
  (void)engine;
  return plays;
}

}  // namespace

bool playSpinsFast(SpinEngine engine, const RunSettings& settings, RandomSource& random, RunCounters& counters,
                   const RunReport& report, const BaseBlocks* blocks) {
  const EnginePlays plays = playsOf(engine);
  OddsCache cache(settings, plays.hasWindow);
  const uint16_t* cells = blocks != nullptr && BaseBlocks::usedBy(engine) && blocks->denominator() == settings.denominator
                              ? blocks->cells()
                              : nullptr;
  for (;;) {
    // Long odds: the jackpots are scored inside the vector scan, those the report does not want
    // without a word, or every one handed to the report from there when it wants them all.
    // It returns at a jackpot for this loop to score (won), or where it cannot go on.
    const RunReport* reportInside = report.nextWanted == nullptr || report.batch != nullptr ? &report : nullptr;
    uint32_t quiet = plays.quiet == nullptr ? 0
                     : reportInside != nullptr ? jackpotsBeforeLimit(settings, counters)
                                               : quietAllowance(settings, counters, report);
    if (quiet > 0 && !(cache.base().frequent && cache.raised().frequent) && windowPlayable(settings, counters)) {
      switch (plays.quiet(settings, random, counters, cache.base(), cache.raised(), spinsUntilStop(settings, counters),
                          quiet, reportInside, cells)) {
        case QuietOutcome::ReportFailed: return false;
        case QuietOutcome::Won: {
          JackpotEntry entry = scoreJackpot(settings, random, counters);
          if (!reportJackpot(settings, counters, report, entry)) return false;
          if (stopMet(settings, counters)) return true;
          continue;
        }
        case QuietOutcome::Left:
          if (stopMet(settings, counters)) return true;
          break;
      }
    }
    const ModeOdds* mode = &cache.lookup(counters.threshold);
    if (plays.hasWindow && mode->frequent && windowPlayable(settings, counters)) {
      switch (plays.window(settings, random, counters, report, cache.base(), cache.raised())) {
        case WindowOutcome::Stopped: return true;
        case WindowOutcome::ReportFailed: return false;
        case WindowOutcome::ModeChanged: continue;
        case WindowOutcome::NearLimit: mode = &cache.lookup(counters.threshold); break;  // the scan plays on
      }
    }
    ScanResult scanned = plays.scan(mode->odds, random.state, spinsUntilStop(settings, counters));
    counters.spinCount = wrapAdd(counters.spinCount, static_cast<int64_t>(scanned.spins));
    counters.dryCount = wrapAdd(counters.dryCount, static_cast<int64_t>(scanned.spins));
    if (scanned.won) {
      JackpotEntry entry = scoreJackpot(settings, random, counters);
      if (!reportJackpot(settings, counters, report, entry)) return false;
    }
    if (stopMet(settings, counters)) return true;
  }
}
