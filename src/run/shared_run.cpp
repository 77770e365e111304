#include "run/shared_run.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/machine.h"
#include "engine/waypoints.h"
#include "report/output_stream.h"

namespace {

// A stretch's end is looked for at this many anchors after its start; where none has a
// waypoint, the stretch runs to the end of the run, on one thread.
constexpr int kSearchesPerStretch = 64;
// A piece of log is handed over once it holds this many bytes, after the line that passes it.
constexpr size_t kPieceBytes = 64 * 1024;
// The brief layout's lines are played again from the checkpoint before each: one after every
// this many jackpots of a stretch, fewer than the 1000 between two lines.
constexpr uint32_t kCheckpointEvery = 100;
// A stretch holds at most about this many jackpots, which bounds its checkpoints; and where
// every jackpot has its line, about as many as fill a piece, since a stretch's pieces wait in
// memory until the stretches before it are written.
constexpr double kStretchJackpots = 400000;
constexpr double kStretchLines = 1024;

// The counts a stretch starts from, as the run reaches it.
struct Counts {
  int32_t spinCount = 0;
  int32_t jackpotCount = 0;
  int16_t chainLength = 0;
};

// Whether the stop test is met within the stretch from `counts`: a limit reached by one of its
// spins or jackpots, in the counters' wrapping order.
bool stopsWithin(const RunSettings& settings, const Counts& counts, const Stretch& stretch) {
  uint32_t spins = static_cast<uint32_t>(settings.spinLimit) - static_cast<uint32_t>(counts.spinCount);
  uint32_t jackpots = static_cast<uint32_t>(settings.jackpotLimit) - static_cast<uint32_t>(counts.jackpotCount);
  return (spins >= 1 && spins <= stretch.spins) || (jackpots >= 1 && jackpots <= stretch.jackpots);
}

Counts countsAfter(const Counts& counts, const Stretch& stretch) {
  Counts after;
  after.spinCount = wrapAdd(counts.spinCount, stretch.spins);
  after.jackpotCount = wrapAdd(counts.jackpotCount, stretch.jackpots);
  after.chainLength = static_cast<int16_t>((stretch.carried ? counts.chainLength : 0) + stretch.chain);
  return after;
}

// The first pass over one anchor: the waypoint after it, the next one, and the stretch between.
struct Survey {
  bool done = false;
  bool open = false;    // no later waypoint was found: the stretch runs to the end of the run
  Waypoint from, to;
  size_t toAnchor = 0;
  Stretch stretch;
  std::vector<Checkpoint> checkpoints;
};

// One piece of a stretch's log: its bytes, and the progress lines shown among them, each after
// the log's first `logEnd` bytes.
struct Piece {
  std::string log;
  std::string messages;
  struct Progress {
    size_t logEnd, messageEnd;
  };
  std::vector<Progress> progress;
};

// The second pass over one stretch, from its true counts.
struct Replay {
  Waypoint from;
  Counts counts;
  bool last = false;     // the run stops in it
  bool open = false;     // its end is the run's: no waypoint ends it
  uint32_t endJackpot = 0;  // the jackpot count at its end waypoint (not open)
  std::vector<Checkpoint> checkpoints;  // brief layout, not last: only its lines are played again
  std::vector<Piece*> pieces;  // written; those from `handed` on are not yet handed over
  size_t handed = 0;
  bool finished = false;
};

// A thread's own report for the second pass: the run's report on streams that keep the bytes, and
// where each progress line falls among them.
class Recorder {
 public:
  Recorder(const RunSettings& settings, const RunReporting& real) : logStream_(&log_), messageStream_(&messages_) {
    log_.reserve(kPieceBytes + OutputStream::kMaxReserve);
    streams_.message = &messageStream_;
    streams_.standardOutput = &logStream_;
    streams_.log = &logStream_;
    streams_.info = &logStream_;
    streams_.colours = real.streams->colours;
    reporting_.streams = &streams_;
    reporting_.log.writer = real.log.writer;
    inner_ = makeRunReport(reporting_, settings);
    report_ = inner_;
    report_.context = this;
    // The last operation on a jackpot "fails" once the piece is full, which stops the engine
    // right after that jackpot, ready to go on.
    report_.logJackpot = [](void* context, const RunSettings& s, const JackpotEntry& entry) {
      Recorder& r = *static_cast<Recorder*>(context);
      r.inner_.logJackpot(r.inner_.context, s, entry);
      return r.inner_.logProgress != nullptr || !r.full();
    };
    if (inner_.logProgress != nullptr)
      report_.logProgress = [](void* context, const RunSettings& s, const JackpotEntry& entry) {
        Recorder& r = *static_cast<Recorder*>(context);
        r.logStream_.flush();
        size_t logEnd = r.log_.size();
        r.inner_.logProgress(r.inner_.context, s, entry);  // false only when the log failed, as it cannot
        r.messageStream_.flush();
        if (r.messages_.size() != r.messagesBefore_) r.progress_.push_back({logEnd, r.messages_.size()});
        r.messagesBefore_ = r.messages_.size();
        return !r.full();
      };
    if (inner_.nextWanted != nullptr)
      report_.nextWanted = [](void* context, const RunSettings& s, uint32_t jackpotCount) {
        Recorder& r = *static_cast<Recorder*>(context);
        return r.inner_.nextWanted(r.inner_.context, s, jackpotCount);
      };
  }
  const RunReport& report() const { return report_; }
  // The streams' buffers, made now rather than at the first write; the message stream has the
  // progress lines alone, which only a log to a file shows.
  void allocate(const RunSettings& settings) {
    logStream_.reserve(OutputStream::kMaxReserve);
    if (settings.logToFile) messageStream_.reserve(OutputStream::kMaxReserve);
  }
  bool full() const { return log_.size() + logStream_.buffered() >= kPieceBytes; }
  // The table row stands where the run's has stood after `jackpots` jackpots.
  void startAt(int32_t jackpots) {
    reporting_.log.tableColumn = static_cast<int16_t>(10 - static_cast<uint32_t>(jackpots) % 10);
  }
  // Moves what has been written since the last piece into `piece`.
  void take(Piece& piece) {
    logStream_.flush();
    messageStream_.flush();
    std::swap(piece.log, log_);
    std::swap(piece.messages, messages_);
    std::swap(piece.progress, progress_);
    log_.clear();
    messages_.clear();
    progress_.clear();
    messagesBefore_ = 0;
    log_.reserve(kPieceBytes + OutputStream::kMaxReserve);
  }

 private:
  std::string log_, messages_;
  std::vector<Piece::Progress> progress_;
  size_t messagesBefore_ = 0;
  OutputStream logStream_, messageStream_;
  Streams streams_;
  RunReporting reporting_;
  RunReport inner_, report_;
};

// What a thread works with, made before the threads start.
struct Workspace {
  Workspace(const RunSettings& settings, const RunReporting& real) : recorder(settings, real) { recorder.allocate(settings); }
  RunCounters counters;  // its histogram is all zero between tasks
  Recorder recorder;
};

class SharedRun {
 public:
  SharedRun(SpinEngine engine, const RunSettings& settings, const RandomSource& random, RunReporting& reporting,
            const SharingPlan& plan, uint64_t stretchDraws)
      : engine_(engine),
        settings_(settings),
        start_(startOf(random)),
        reporting_(reporting),
        threads_(plan.threads),
        stretchDraws_(stretchDraws),
        lookahead_(2 * static_cast<size_t>(plan.threads)),
        brief_(settings.brief && !settings.table),
        backlog_((brief_ ? 2 : 16) * static_cast<size_t>(plan.threads)),
        threadThatFails_(plan.threadThatFails) {
    // The buffers that the run's pieces and the threads' recorders pass among them.
    if (plan.reservationFails) throw std::bad_alloc();
    for (size_t i = 0; i < 2 * plan.threads + 2; ++i) {
      pool_.push_back(std::make_unique<Piece>());
      pool_.back()->log.reserve(kPieceBytes + OutputStream::kMaxReserve);
      free_.push_back(pool_.back().get());
    }
    for (unsigned i = 0; i < plan.threads; ++i) workspaces_.push_back(std::make_unique<Workspace>(settings, reporting));
  }

  // False, before anything is played, when a thread cannot start: the run is then the caller's.
  bool startThreads() {
    bool all = true;
    for (unsigned i = 0; i < threads_ && all; ++i) {
      try {
        if (static_cast<int>(i) == threadThatFails_)
          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        workers_.emplace_back([this, i] { work(*workspaces_[i]); });
      } catch (const std::system_error&) {
        all = false;
      } catch (const std::bad_alloc&) {
        all = false;
      }
    }
    {
      std::lock_guard lock(mutex_);
      (all ? started_ : stop_) = true;
    }
    workReady_.notify_all();
    if (!all) joinThreads();
    return all;
  }

  bool play(RandomSource& random, RunCounters& counters) {
    bool ok = handOver();
    joinThreads();
    if (!ok) return false;
    // The run's end as its last stretch left it, and the totals of the stretches before it.
    counters = *end_;
    counters.variationCount = wrapAdd(counters.variationCount, totals_->variationCount);
    counters.seriesCount = wrapAdd(counters.seriesCount, totals_->seriesCount);
    counters.chainTotal = wrapAdd(counters.chainTotal, totals_->chainTotal);
    if (totals_->maxChain > counters.maxChain) counters.maxChain = totals_->maxChain;
    for (size_t cell = 0; cell < kHistogramCells; ++cell)
      counters.chainHistogram[cell] = static_cast<int16_t>(counters.chainHistogram[cell] + totals_->chainHistogram[cell]);
    random.state = endState_;
    reporting_.log.tableColumn = static_cast<int16_t>(10 - static_cast<uint32_t>(end_->jackpotCount) % 10);
    return true;
  }

 private:
  void joinThreads() {
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }

  // A thread's loop, once every thread has started: the second pass where a stretch is ready for
  // it, else the first pass ahead.
  void work(Workspace& workspace) {
    RunCounters* counters = &workspace.counters;
    Recorder& recorder = workspace.recorder;
    std::unique_lock lock(mutex_);
    workReady_.wait(lock, [&] { return started_ || stop_; });
    for (;;) {
      if (stop_) return;
      if (nextReplay_ < replayEnd() && pieceFree(nextReplay_)) {
        size_t index = nextReplay_++;
        Replay& r = replayOf(index);
        lock.unlock();
        replay(index, r, recorder, *counters);
        counters->chainHistogram.fill(0);
        lock.lock();
        continue;
      }
      // The first pass runs ahead of the counts, and the counts ahead of the writing, by a
      // bounded number of stretches, which bounds the memory of their records.
      if (!lastFound_ && nextSurvey_ < surveyFront_ + lookahead_ && replayEnd() - handing_ < backlog_) {
        size_t anchor = nextSurvey_++;
        while (surveyBase_ + surveys_.size() <= anchor) surveys_.emplace_back();
        lock.unlock();
        Survey survey = surveyAt(anchor, *counters);
        lock.lock();
        if (anchor >= surveyBase_) surveyOf(anchor) = std::move(survey);  // else skipped by a stretch
        advance();
        continue;
      }
      if (lastFound_ && nextReplay_ == replayEnd()) return;
      workReady_.wait(lock);
    }
  }

  // A search past this many draws is given up: the plays meet within a few jackpots.
  std::optional<Waypoint> waypointAt(size_t anchor) const {
    return findWaypoint(settings_, start_, anchor * stretchDraws_, std::min<uint64_t>(stretchDraws_, 1u << 20));
  }

  Survey surveyAt(size_t anchor, RunCounters& scratch) const {
    Survey survey;
    survey.done = true;
    if (anchor == 0) {
      survey.from = start_;
    } else {
      std::optional<Waypoint> from = waypointAt(anchor);
      if (!from) return survey;
      survey.from = *from;  // without it no stretch starts here, and the run's counts pass it by
    }
    survey.open = true;
    for (size_t next = anchor + 1; next <= anchor + kSearchesPerStretch; ++next) {
      std::optional<Waypoint> to = waypointAt(next);
      if (!to) continue;
      survey.open = false;
      survey.to = *to;
      survey.toAnchor = next;
      survey.stretch = playStretch(engine_, settings_, survey.from, survey.to, scratch, brief_ ? kCheckpointEvery : 0,
                                   &survey.checkpoints);
      break;
    }
    return survey;
  }

  // Takes the run's counts from stretch to stretch as far as the first pass has gone, adds each
  // stretch to the totals, and hands it to the second pass, up to the one where the run stops.
  // Under the lock.
  void advance() {
    size_t before = replayEnd();
    while (!lastFound_ && surveyFront_ < surveyBase_ + surveys_.size() && surveyOf(surveyFront_).done) {
      Survey& survey = surveyOf(surveyFront_);
      Replay& replay = replays_.emplace_back();
      replay.from = survey.from;
      replay.counts = counts_;
      replay.open = survey.open;
      replay.last = survey.open || stopsWithin(settings_, counts_, survey.stretch);
      replay.endJackpot = wrapAdd(counts_.jackpotCount, survey.stretch.jackpots);
      if (replay.last) {
        lastFound_ = true;
        break;
      }
      replay.checkpoints = std::move(survey.checkpoints);
      addTotals(survey.stretch);
      counts_ = countsAfter(counts_, survey.stretch);
      surveyFront_ = survey.toAnchor;
      // The surveys before the next stretch are done with, and anchors inside a stretch are not
      // surveyed.
      while (surveyBase_ < surveyFront_ && !surveys_.empty()) {
        surveys_.pop_front();
        ++surveyBase_;
      }
      if (surveys_.empty()) surveyBase_ = surveyFront_;
      nextSurvey_ = std::max(nextSurvey_, surveyFront_);
    }
    // New stretches are work, and so are the surveys they let past the lookahead.
    if (replayEnd() != before || lastFound_) workReady_.notify_all();
  }

  void addTotals(const Stretch& stretch) {
    RunCounters& t = *totals_;
    t.variationCount = wrapAdd(t.variationCount, stretch.variations);
    t.seriesCount = wrapAdd(t.seriesCount, stretch.chainsBegun);
    t.chainTotal = wrapAdd(t.chainTotal, stretch.chainTotal);
    if (stretch.maxChain > t.maxChain) t.maxChain = stretch.maxChain;
    for (const auto& [cell, count] : stretch.histogram)
      t.chainHistogram[cell] = static_cast<int16_t>(t.chainHistogram[cell] + count);
    if (stretch.carriedFinished) {
      // The chain that ran into the stretch, now that the length it came with is known.
      int16_t length = static_cast<int16_t>(counts_.chainLength + stretch.carriedLength);
      t.chainTotal = wrapAdd(t.chainTotal, length);
      int16_t& cell = t.chainHistogram[histogramIndex(length)];
      cell = wrapIncrement(cell);
      if (length > t.maxChain) t.maxChain = length;
    }
  }

  // Whether the stretch may take a piece now: one piece is always kept for the stretch being
  // handed over, so that the pieces of later ones cannot hold it up.
  bool pieceFree(size_t index) const { return free_.size() >= (index == handing_ ? 1u : 2u); }

  Piece* takePiece(size_t index) {
    std::unique_lock lock(mutex_);
    pieceFreed_.wait(lock, [&] { return stop_ || pieceFree(index); });
    if (stop_) return nullptr;
    Piece* piece = free_.back();
    free_.pop_back();
    return piece;
  }

  void givePiece(Replay& r, Piece* piece, bool finished, const RunCounters* end, uint32_t endState) {
    std::unique_lock lock(mutex_);
    r.pieces.push_back(piece);
    if (finished) {
      r.finished = true;
      if (end != nullptr) {
        *end_ = *end;
        endState_ = endState;
      }
    }
    pieceReady_.notify_one();
  }

  // The second pass over one stretch: played again from its true counts with the run's report,
  // into pieces. A stretch of the brief layout that the run goes past plays only its lines, each
  // from the checkpoint before it; the totals came from the first pass.
  // `r`'s fields before `pieces` are set before it is handed out, and only read here.
  void replay(size_t index, Replay& r, Recorder& recorder, RunCounters& counters) {
    auto startFrom = [&](uint32_t spins, int16_t raisedLeft, bool carried, int16_t chain, uint32_t jackpots) {
      counters.spinCount = wrapAdd(r.counts.spinCount, spins);
      counters.jackpotCount = wrapAdd(r.counts.jackpotCount, jackpots);
      counters.dryCount = 0;
      counters.chainLength = static_cast<int16_t>((carried ? r.counts.chainLength : 0) + chain);
      counters.raisedLeft = raisedLeft;
      counters.threshold = raisedLeft > 0 ? settings_.multiplier : int16_t{1};
    };
    RandomSource random{r.from.state};
    startFrom(0, r.from.raisedLeft, true, 0, 0);
    if (r.last) {  // its totals are the run's last: counted here from nothing (the histogram is zero)
      counters.variationCount = counters.seriesCount = counters.chainTotal = 0;
      counters.maxChain = 0;
    }
    recorder.startAt(r.counts.jackpotCount);
    Piece* piece = takePiece(index);
    if (piece == nullptr) return;
    RunSettings played = settings_;
    if (brief_ && !r.last) {
      const RunReport& report = recorder.report();
      uint32_t first = static_cast<uint32_t>(r.counts.jackpotCount);
      for (uint32_t line = report.nextWanted(report.context, settings_, first);
           line - first <= r.endJackpot - first && line != first; line = report.nextWanted(report.context, settings_, line)) {
        uint32_t jackpots = line - first;
        size_t before = (jackpots - 1) / kCheckpointEvery;  // the checkpoint after jackpot before * every
        if (before == 0) {
          random.state = r.from.state;
          startFrom(0, r.from.raisedLeft, true, 0, 0);
        } else {
          const Checkpoint& c = r.checkpoints[before - 1];
          random.state = c.state;
          startFrom(c.spins, c.raisedLeft, c.carried, c.chain, static_cast<uint32_t>(before) * kCheckpointEvery);
        }
        played.jackpotLimit = static_cast<int32_t>(line);
        playSpins(engine_, played, random, counters, report);
        if (recorder.full()) {
          recorder.take(*piece);
          givePiece(r, piece, false, nullptr, 0);
          if ((piece = takePiece(index)) == nullptr) return;
        }
      }
      std::vector<Checkpoint>().swap(r.checkpoints);
      recorder.take(*piece);
      givePiece(r, piece, true, nullptr, 0);
      return;
    }
    for (;;) {
      // The play ends at the stretch's end, where the run stops, or when the piece is full.
      uint32_t jackpots = static_cast<uint32_t>(counters.jackpotCount);
      uint32_t toEnd = r.open ? UINT32_MAX : r.endJackpot - jackpots;
      uint32_t toLimit = r.last ? static_cast<uint32_t>(settings_.jackpotLimit) - jackpots : UINT32_MAX;
      uint32_t length = std::min(toEnd, toLimit == 0 ? UINT32_MAX : toLimit);
      played.jackpotLimit = static_cast<int32_t>(jackpots + length);
      playSpins(engine_, played, random, counters, recorder.report());
      recorder.take(*piece);
      bool runStopped = counters.spinCount == settings_.spinLimit || counters.jackpotCount == settings_.jackpotLimit;
      bool finished = r.last ? runStopped : counters.jackpotCount == static_cast<int32_t>(r.endJackpot);
      givePiece(r, piece, finished, r.last ? &counters : nullptr, random.state);
      if (finished || (piece = takePiece(index)) == nullptr) return;
    }
  }

  // The main thread's part: each stretch's pieces in the run's order, written to the real
  // streams as the one thread's report would have written them.
  bool handOver() {
    std::unique_lock lock(mutex_);
    for (;;) {
      pieceReady_.wait(lock, [&] { return handing_ < replayEnd() && replayOf(handing_).handed < replayOf(handing_).pieces.size(); });
      Replay& r = replayOf(handing_);
      Piece* piece = r.pieces[r.handed++];
      bool done = r.finished && r.handed == r.pieces.size();
      lock.unlock();
      bool ok = write(*piece);
      piece->log.clear();
      piece->messages.clear();
      piece->progress.clear();
      lock.lock();
      free_.push_back(piece);
      // Threads wait for a piece, or for work that a piece holds up, only while two or fewer are
      // free; and for the first pass, while the stretches not yet written are too many.
      bool wake = free_.size() <= 2 || !ok || (done && replayEnd() - handing_ <= backlog_);
      if (!ok || (done && r.last)) {
        stop_ = true;  // every thread is done, or has nothing left to do
      } else if (done) {
        ++handing_;
        replays_.pop_front();  // written whole, and its thread has left it
        ++replayBase_;
      }
      if (wake || stop_) {
        pieceFreed_.notify_all();
        workReady_.notify_all();
      }
      if (stop_) return ok;
    }
  }

  // A piece on the log and message streams. The log's blocks fall where the bytes fall, so the
  // log fails after the same line as it would line by line, and the run then stops before that
  // line's progress line, as logJackpot's failure stops it.
  bool write(const Piece& piece) {
    OutputStream& log = *reporting_.streams->log;
    OutputStream& messages = *reporting_.streams->message;
    std::string_view bytes = piece.log;
    size_t logDone = 0, messagesDone = 0;
    for (const Piece::Progress& progress : piece.progress) {
      log.write(bytes.substr(logDone, progress.logEnd - logDone));
      logDone = progress.logEnd;
      if (log.failed()) return false;
      messages.beginWrite();
      messages.write(std::string_view(piece.messages).substr(messagesDone, progress.messageEnd - messagesDone));
      messages.endWrite();
      messagesDone = progress.messageEnd;
    }
    log.write(bytes.substr(logDone));
    return !log.failed();
  }

  const SpinEngine engine_;
  const RunSettings& settings_;
  const Waypoint start_;
  RunReporting& reporting_;
  const unsigned threads_;
  const uint64_t stretchDraws_;
  const size_t lookahead_;
  const bool brief_;
  // Stretches counted and not yet written, at most: a brief stretch keeps its checkpoints till
  // then; the others only a small record, and more of them keep the threads busy while pieces
  // wait for their turn.
  const size_t backlog_;
  const int threadThatFails_;
  std::vector<std::unique_ptr<Workspace>> workspaces_;  // one a thread
  std::vector<std::thread> workers_;

  std::mutex mutex_;
  bool started_ = false;  // every thread has started
  std::condition_variable workReady_;   // idle threads wait here for work
  std::condition_variable pieceFreed_;  // threads in a stretch wait here for a free piece
  std::condition_variable pieceReady_;  // the main thread waits here for the next piece
  bool stop_ = false;
  // The first pass, by anchor: surveys are handed out in order, and the counts carried through
  // those done from the front.
  std::deque<Survey> surveys_;  // from anchor surveyBase_ on
  size_t surveyBase_ = 0;
  Survey& surveyOf(size_t anchor) { return surveys_[anchor - surveyBase_]; }
  size_t nextSurvey_ = 0;
  size_t surveyFront_ = 0;  // the anchor of the next stretch whose counts are known
  Counts counts_;
  std::unique_ptr<RunCounters> totals_ = std::make_unique<RunCounters>();  // of the stretches counted
  bool lastFound_ = false;
  // The second pass, by stretch in the run's order.
  std::deque<Replay> replays_;  // from stretch replayBase_ on
  size_t replayBase_ = 0;
  Replay& replayOf(size_t index) { return replays_[index - replayBase_]; }
  size_t replayEnd() const { return replayBase_ + replays_.size(); }
  size_t nextReplay_ = 0;
  size_t handing_ = 0;
  std::vector<std::unique_ptr<Piece>> pool_;
  std::vector<Piece*> free_;
  std::unique_ptr<RunCounters> end_ = std::make_unique<RunCounters>();  // where the last stretch stopped the run
  uint32_t endState_ = 0;
};

// The spins and jackpots the limits allow: a limit of 0 is met when the counter wraps, -1 only
// after 2^32 - 1.
uint64_t allowed(int32_t limit) { return limit == 0 ? uint64_t{1} << 32 : static_cast<uint32_t>(limit); }

double expectedDraws(const RunSettings& settings) {
  RunRates rates = ratesOf(settings);
  double bySpins = static_cast<double>(allowed(settings.spinLimit)) * rates.drawsPerJackpot / rates.spinsPerJackpot;
  double byJackpots = static_cast<double>(allowed(settings.jackpotLimit)) * rates.drawsPerJackpot;
  return std::min(bySpins, byJackpots);
}

}  // namespace

bool worthSharing(const RunSettings& settings, const SharingPlan& plan) {
  return plan.threads > 1 && settings.multiplier >= 1 && settings.jackpotLimit != 0 &&
         expectedDraws(settings) >= static_cast<double>(plan.minimumDraws);
}

bool playSpinsShared(SpinEngine engine, const RunSettings& settings, RandomSource& random, RunCounters& counters,
                     const RunReport& report, RunReporting& reporting, const SharingPlan& plan) {
  uint64_t stretchDraws = plan.stretchDraws;
  if (stretchDraws == 0) {
    double perJackpot = ratesOf(settings).drawsPerJackpot;
    double share = expectedDraws(settings) / (8.0 * plan.threads);
    double most = settings.brief && !settings.table ? kStretchJackpots * perJackpot : kStretchLines * perJackpot;
    most = std::clamp(most, 8192.0, 16777216.0);
    stretchDraws = static_cast<uint64_t>(std::clamp(share, std::min(262144.0, most), most));
  }
  // Where every jackpot has its line, the main thread is busy writing them out: it gets a
  // processor of its own.
  SharingPlan played = plan;
  if (!(settings.brief && !settings.table) && played.threads >= 4) --played.threads;
  std::unique_ptr<SharedRun> run;
  try {
    run = std::make_unique<SharedRun>(engine, settings, random, reporting, played, stretchDraws);
  } catch (const std::bad_alloc&) {
    run.reset();
  }
  if (!run || !run->startThreads()) return playSpins(engine, settings, random, counters, report);
  return run->play(random, counters);
}
