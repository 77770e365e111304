#include "study/play/run_play.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "engine/draw_count.h"
#include "engine/ideal_source.h"
#include "engine/waypoints.h"
#include "study/play/jackpot_count.h"

namespace study {

RunSettings runSettings(Setting setting, const RunLimit& limit) {
  RunSettings settings;
  settings.denominator = static_cast<int16_t>(setting.odds);
  settings.multiplier = static_cast<int16_t>(setting.factor);
  const uint64_t spins = limit.engineSpins(), jackpots = limit.engineJackpots();
  settings.drawLimit = drawLimitOf(settings.denominator);
  if (jackpots > 0) {
    settings.jackpotLimit = static_cast<int32_t>(jackpots);
    settings.spinLimit = -1;
  } else {
    // 2^32 spins is a limit of 0, met when the 32-bit counter wraps.
    settings.spinLimit = static_cast<int32_t>(static_cast<uint32_t>(spins));
    settings.jackpotLimit = -1;
  }
  return settings;
}

void resetCounters(RunCounters& counters, uint64_t maxChain) {
  size_t touched = maxChain < kHistogramCells ? static_cast<size_t>(maxChain) + 1 : kHistogramCells;
  std::fill_n(counters.chainHistogram.begin(), touched, int16_t{0});
  restoreScalars(counters, CounterScalars{});
}

namespace {

template <bool kUndo>
bool countJackpot(void* context, const RunSettings&, const JackpotEntry& entry) {
  RunState& run = *static_cast<RunState*>(context);
  recordJackpot<kUndo>(run, entry);
  return !run.stop->load(std::memory_order_relaxed);
}

bool countBatch(void* context, const RunSettings&, const JackpotBatch& batch) {
  RunState& run = *static_cast<RunState*>(context);
  countJackpots(run, batch.entries, batch.count);
  return !run.stop->load(std::memory_order_relaxed);
}

// The report of a run's jackpots, which the engine hands over a batch at a time.
class BatchReport {
 public:
  BatchReport(RunState& run, const BaseBlocks* blocks) : blocks_(blocks) {
    report_.context = &run;
    report_.batch = &batch_;
    report_.takeBatch = countBatch;
  }
  const RunReport& report() const { return report_; }
  // A play with it, and the jackpots it left in the batch counted.
  bool play(SpinEngine engine, const RunSettings& settings, RandomSource& random, RunCounters& counters) {
    bool played = playSpins(engine, settings, random, counters, report_, blocks_);
    countBatch(report_.context, settings, batch_);
    batch_.count = 0;
    return played;
  }

 private:
  std::array<JackpotEntry, kJackpotBatch> entries_;
  JackpotBatch batch_{entries_.data(), kJackpotBatch, 0};
  RunReport report_;
  const BaseBlocks* blocks_;
};

// Once fewer draws than this are left before the piece's end, the spins within them are found
// by a quiet pass, which is then short beside any run, and played.
constexpr uint64_t kQuietTail = uint64_t{1} << 12;

// Where a run stands while its piece's end is looked for, and everything a stretch changes, to
// take the stretch back when it passes the counted draws.
struct RunPlace {
  CounterScalars scalars;
  uint32_t state;
  RunState run;
  RunFigures figures;
  uint64_t longest[3];  // of the histograms's histograms: maxima, which no subtraction takes back

  RunPlace(const RunCounters& counters, const RandomSource& random, const RunState& r)
      : scalars(scalarsOf(counters)), state(random.state), run(r), figures(*r.figures) {
    const PieceHistograms& t = *r.histograms;
    longest[0] = t.dry[kBase].longest(), longest[1] = t.dry[kRaised].longest(), longest[2] = t.chains.longest();
  }
  void restore(RunCounters& counters, RandomSource& random, RunState& r) const {
    restoreScalars(counters, scalars);
    random.state = state;
    r = run;
    *r.figures = figures;
  }
  void restoreLongest(PieceHistograms& t) const {
    t.dry[kBase].restoreLongest(longest[0]), t.dry[kRaised].restoreLongest(longest[1]);
    t.chains.restoreLongest(longest[2]);
  }
};

// A stretch that passed the counted draws, played again from where it began with its jackpots
// taken off the histograms; everything then back as it was, the engine's chain histogram cleared
// whole, as the chains past the counted draws may be longer than any the run keeps.
bool takeBack(const RunPlay& play, const RunSettings& stretch, RandomSource& random, RunState& run,
              const RunPlace& place) {
  RunCounters& counters = *play.counters;
  place.restore(counters, random, run);
  RunReport undo;
  undo.context = &run;
  undo.logJackpot = countJackpot<true>;
  if (!playSpins(play.engine, stretch, random, counters, undo)) return false;
  place.restore(counters, random, run);
  place.restoreLongest(*run.histograms);
  std::fill(counters.chainHistogram.begin(), counters.chainHistogram.end(), int16_t{0});
  return true;
}

// A machine's run on its way through its counted draws.
struct CountedPlay {
  uint64_t draws = 0, spins = 0, jackpots = 0;
  bool stopped = false;  // the run has met its own stop
  bool ended = false;    // it does so within the counted draws
  bool found = false;    // the piece's end is known
  uint64_t pieceSpins = 0, pieceDraws = 0;
};

// The stretch's settings: the run's own, stopped `step` spins on unless its own limit comes first.
RunSettings stretchOf(const RunSettings& settings, uint64_t spins, uint64_t step, uint64_t runSpins) {
  RunSettings stretch = settings;
  if (spins + step < runSpins) stretch.spinLimit = static_cast<int32_t>(static_cast<uint32_t>(spins + step));
  return stretch;
}

// The stretches of playCountedDraws, up to the quiet tail or the piece's end. False when the stop
// was seen.
bool playStretches(const RunPlay& play, const RunSettings& settings, uint64_t runSpins, RandomSource& random,
                   BatchReport& report, RunState& run, CountedPlay& counted) {
  RunCounters& counters = *play.counters;
  const uint64_t bound = play.countedDraws;
  for (uint64_t step = 0;;) {
    uint64_t left = bound - counted.draws;
    if (step == 0) step = counted.draws == 0 && play.firstStretch > 0 ? play.firstStretch : safeStretch(settings, left);
    if (left < kQuietTail) break;
    RunSettings stretch = stretchOf(settings, counted.spins, step, runSpins);
    const RunPlace place(counters, random, run);
    if (!report.play(play.engine, stretch, random, counters)) return false;
    uint64_t made = static_cast<uint32_t>(counters.spinCount - place.scalars.spinCount);
    uint64_t won = static_cast<uint32_t>(counters.jackpotCount - place.scalars.jackpotCount);
    uint64_t used = drawsBetween(settings, place.state, random.state, made, won);
    if (used > left) {
      if (!takeBack(play, stretch, random, run, place)) return false;
      step /= 2;
      continue;
    }
    counted.spins += made, counted.jackpots += won, counted.draws += used;
    counted.stopped = counted.ended = stopMet(settings, counters);
    counted.found = counted.ended || counted.draws == bound;
    if (counted.found) break;
    step = 0;
  }
  return true;
}

// The piece's spins and draws: those played, and, its end not yet found, those the quiet pass
// finds within the draws left.
void findPieceEnd(const RunPlay& play, const RunSettings& settings, uint32_t ownLimit, const RandomSource& random,
                  CountedPlay& counted) {
  counted.pieceSpins = counted.spins, counted.pieceDraws = counted.draws;
  if (counted.found) return;
  RunSettings rest = settings;
  if (settings.jackpotLimit == -1) rest.spinLimit = static_cast<int32_t>(ownLimit - static_cast<uint32_t>(counted.spins));
  else rest.jackpotLimit = static_cast<int32_t>(static_cast<uint32_t>(settings.jackpotLimit) - counted.jackpots);
  const Waypoint here{0, random.state, play.counters->raisedLeft};
  DrawPrefix prefix = spinsWithinDraws(play.engine, rest, here, play.countedDraws - counted.draws, *play.scratch);
  counted.ended = prefix.ended;
  counted.pieceSpins += prefix.spins;
  counted.pieceDraws += prefix.draws;
}

// Plays a machine's run once, with its report, and finds where its piece ends on the way: the
// run is played in stretches that almost never pass the counted draws (safeStretch, six standard
// deviations short of them), and one that does is taken back and played again, shorter. Once few
// draws are left, a quiet pass finds the spins within them; then the run is played on to its own
// end, or (stopAtCut) to its piece's. Returns the draws of the piece, or nothing when the stop
// was seen.
std::optional<uint64_t> playCountedDraws(const RunPlay& play, const RunSettings& settings, RandomSource& random,
                                         BatchReport& report, RunState& run) {
  RunCounters& counters = *play.counters;
  const bool spinLimited = settings.jackpotLimit == -1;
  // The run's own spin limit; 0 stands for 2^32.
  const uint32_t ownLimit = static_cast<uint32_t>(settings.spinLimit);
  const uint64_t runSpins = !spinLimited ? ~uint64_t{0} : ownLimit == 0 ? uint64_t{1} << 32 : ownLimit;
  CountedPlay counted;
  if (!playStretches(play, settings, runSpins, random, report, run, counted)) return std::nullopt;
  findPieceEnd(play, settings, ownLimit, random, counted);
  const uint64_t pieceSpins = counted.pieceSpins, pieceDraws = counted.pieceDraws;
  if (!counted.ended) {
    run.pieceSpins = pieceSpins;
    run.figures->piece.cut = !play.stopAtCut;
  }
  if (counted.stopped) return pieceDraws;
  RunSettings own = settings;
  if (!counted.ended && play.stopAtCut) {
    own.spinLimit = static_cast<int32_t>(static_cast<uint32_t>(pieceSpins));
    own.jackpotLimit = -1;
    if (stopMet(own, counters)) return pieceDraws;  // it ends where the last stretch did
  }
  if (!report.play(play.engine, own, random, counters)) return std::nullopt;
  return pieceDraws;
}

// The stop cuts off the dry spell in progress (none when the last spin won) in the mode in force,
// and the chain in progress; `dry` is the engine's dry count at the stop.
void endRun(RunState& run, uint64_t dry) {
  RunFigures& figures = *run.figures;
  PlayCounts& played = figures.played;
  if (run.pieceOpen) run.endPiece(std::min(played.spins + dry, run.pieceSpins));
  if (dry > 0) {
    played.spins += dry;
    figures.longestDry = std::max(figures.longestDry, dry);
  }
}

// playRun on the ideal source: one play, which the source's limit stops where the piece ends (the
// first spin that would start past the counted draws); the rest of the run, unless it ends there,
// is played on from it.
bool playIdealRun(const RunPlay& play, const RunSettings& settings, uint16_t seed, RunState& run,
                  const RunReport& report) {
  RunCounters& counters = *play.counters;
  RunFigures& figures = *run.figures;
  IdealSource random(seed);
  random.limitDraws(play.countedDraws);
  if (!playSpins(settings, random, counters, report)) return false;
  const uint64_t pieceDraws = random.draws();
  if (!stopMet(settings, counters)) {
    run.pieceSpins = figures.played.spins + static_cast<uint32_t>(counters.dryCount);
    figures.piece.cut = !play.stopAtCut;
    random.limitDraws(~uint64_t{0});
    if (!play.stopAtCut && !playSpins(settings, random, counters, report)) return false;
  }
  endRun(run, static_cast<uint32_t>(counters.dryCount));
  figures.played.draws = random.draws();
  figures.piece.counts.draws = figures.piece.cut || play.stopAtCut ? pieceDraws : figures.played.draws;
  return true;
}

}  // namespace

bool playRun(const RunPlay& play, const RunSettings& settings, uint16_t seed, PieceHistograms& histograms,
             RunFigures& figures, const std::atomic<bool>& stop) {
  figures = RunFigures{};
  RunState run{&histograms, &figures, &stop};
  if (play.generator == Generator::Ideal) {
    RunReport report;
    report.context = &run;
    report.logJackpot = countJackpot<false>;
    return playIdealRun(play, settings, seed, run, report);
  }
  RandomSource random;
  random.seed(seed);
  BatchReport report(run, play.baseBlocks);
  std::optional<uint64_t> pieceDraws = playCountedDraws(play, settings, random, report, run);
  if (!pieceDraws) return false;
  endRun(run, static_cast<uint32_t>(play.counters->dryCount));
  PlayCounts& played = figures.played;
  played.draws = drawsBetween(settings, seed, random.state, played.spins, played.jackpots);
  figures.piece.counts.draws = figures.piece.cut || play.stopAtCut ? *pieceDraws : played.draws;
  return true;
}

bool playRunStretch(const RunPlay& play, const RunSettings& settings, const Waypoint& from, uint64_t jackpots,
                    uint64_t bound, PieceHistograms& histograms, StretchFigures& stretch, const std::atomic<bool>& stop) {
  RunFigures figures;
  RunState run{&histograms, &figures, &stop};
  run.raisedLeft = from.raisedLeft;
  run.carried = from.raisedLeft > 0;
  RunSettings own = settings;
  uint64_t draws = 0;
  if (jackpots > 0) {
    own.jackpotLimit = static_cast<int32_t>(static_cast<uint32_t>(jackpots));
    own.spinLimit = -1;
  } else {
    DrawPrefix prefix = spinsWithinDraws(play.engine, settings, from, bound, *play.scratch);
    if (prefix.spins == 0) {
      stretch = StretchFigures{};
      stretch.carried = from.raisedLeft > 0;
      return true;
    }
    own.spinLimit = static_cast<int32_t>(static_cast<uint32_t>(prefix.spins));
    own.jackpotLimit = -1;
    draws = prefix.draws;
  }
  RunCounters& counters = *play.counters;
  restoreScalars(counters, scalarsAt(settings, from));
  BatchReport report(run, play.baseBlocks);
  RandomSource random;
  random.state = from.state;
  if (!report.play(play.engine, own, random, counters)) return false;
  PlayCounts& played = figures.played;
  // A stretch up to a waypoint ends with its jackpot; the last one, at the bound, cuts off the
  // dry spell in progress there.
  uint64_t dry = static_cast<uint32_t>(counters.dryCount);
  if (dry > 0) {
    histograms.dry[run.mode()].cut(dry);
    played.spins += dry;
    figures.longestDry = std::max(figures.longestDry, dry);
  }
  played.draws = jackpots > 0 ? drawsBetween(own, from.state, random.state, played.spins, played.jackpots) : draws;
  stretch = StretchFigures{played, figures.maxChain, figures.longestDry, from.raisedLeft > 0, run.carriedEnd,
                           run.chainLength};
  return true;
}

}  // namespace study
