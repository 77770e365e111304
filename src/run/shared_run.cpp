#include "run/shared_run.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/stretch_counts.h"
#include "engine/waypoints.h"
#include "report/jackpot_log.h"
#include "report/log_recorder.h"

namespace {

// A stretch's end is looked for at this many anchors after its start; where none has a
// waypoint, the stretch runs to the end of the run, on one thread.
constexpr int kSearchesPerStretch = 64;
// The brief layout's lines are played again from the checkpoint before each: one after every
// this many jackpots of a stretch, fewer than the 1000 between two lines.
constexpr uint32_t kCheckpointEvery = 100;
// A stretch holds at most about this many jackpots, which bounds its checkpoints; and where
// every jackpot has its line, about as many as fill a chunk, since a stretch's chunks wait in
// memory until the stretches before it are written.
constexpr double kStretchJackpots = 400000;
constexpr double kStretchLines = 1024;

// The first pass over one anchor: the waypoint after it, the next one, and the stretch between.
struct Survey {
  bool done = false;
  bool open = false;    // no later waypoint was found: the stretch runs to the end of the run
  Waypoint from, to;
  size_t toAnchor = 0;
  Stretch stretch;
  std::vector<Checkpoint> checkpoints;
};

// The second pass over one stretch, from its true counts.
struct Replay {
  Waypoint from;
  StretchCounts counts;
  bool last = false;     // the run stops in it
  bool open = false;     // its end is the run's: no waypoint ends it
  uint32_t endJackpot = 0;  // the jackpot count at its end waypoint (not open)
  std::vector<Checkpoint> checkpoints;  // brief layout, not last: only its lines are played again
  std::vector<LogChunk*> chunks;  // written; those from `handed` on are not yet handed over
  size_t handed = 0;
  bool finished = false;
};

// What a thread works with, made before the threads start.
struct Workspace {
  Workspace(const RunSettings& settings, const RunReporting& real) : recorder(settings, real) {}
  RunCounters counters;  // its histogram is all zero between tasks
  LogRecorder recorder;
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
        brief_(briefLayout(settings)),
        backlog_((brief_ ? 2 : 16) * static_cast<size_t>(plan.threads)),
        threadThatFails_(plan.threadThatFails) {
    // The buffers that the run's chunks and the threads' recorders pass among them.
    if (plan.reservationFails) throw std::bad_alloc();
    for (size_t i = 0; i < 2 * plan.threads + 2; ++i) {
      pool_.push_back(std::make_unique<LogChunk>());
      pool_.back()->reserve();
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
    addTotals(counters, *totals_);
    random.state = endState_;
    resumeLogAt(reporting_.log, end_->jackpotCount);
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
    LogRecorder& recorder = workspace.recorder;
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
      StretchCounts after = countsAfter(counts_, survey.stretch);
      replay.endJackpot = static_cast<uint32_t>(after.jackpotCount);
      if (replay.last) {
        lastFound_ = true;
        break;
      }
      replay.checkpoints = std::move(survey.checkpoints);
      addStretch(*totals_, counts_, survey.stretch);
      counts_ = after;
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

  // Whether the stretch may take a chunk now: one chunk is always kept for the stretch being
  // handed over, so that the chunks of later ones cannot hold it up.
  bool pieceFree(size_t index) const { return free_.size() >= (index == handing_ ? 1u : 2u); }

  LogChunk* takeChunk(size_t index) {
    std::unique_lock lock(mutex_);
    pieceFreed_.wait(lock, [&] { return stop_ || pieceFree(index); });
    if (stop_) return nullptr;
    LogChunk* chunk = free_.back();
    free_.pop_back();
    return chunk;
  }

  void giveChunk(Replay& r, LogChunk* chunk, bool finished, const RunCounters* end, uint32_t endState) {
    std::unique_lock lock(mutex_);
    r.chunks.push_back(chunk);
    if (finished) {
      r.finished = true;
      if (end != nullptr) {
        *end_ = *end;
        endState_ = endState;
      }
    }
    chunkReady_.notify_one();
  }

  // The second pass over one stretch: played again from its true counts with the run's report,
  // into chunks. A stretch of the brief layout that the run goes past plays only its lines; the
  // totals came from the first pass.
  // `r`'s fields before `chunks` are set before it is handed out, and only read here.
  void replay(size_t index, Replay& r, LogRecorder& recorder, RunCounters& counters) {
    // The totals are counted from nothing (the histogram is zero): the last stretch's are the
    // run's last.
    const Checkpoint start = stretchStart(r.from);
    RandomSource random{start.state};
    restoreScalars(counters, scalarsWithin(settings_, r.counts, start));
    recorder.resumeAt(r.counts.jackpotCount);
    LogChunk* chunk = takeChunk(index);
    if (chunk == nullptr) return;
    if (brief_ && !r.last) replayLines(index, r, recorder, counters, start, chunk);
    else replayWhole(index, r, recorder, counters, random, chunk);
  }

  // A brief stretch's lines, each played from the checkpoint before it.
  void replayLines(size_t index, Replay& r, LogRecorder& recorder, RunCounters& counters, const Checkpoint& start,
                   LogChunk* chunk) {
    RunSettings played = settings_;
    RandomSource random;
    const RunReport& report = recorder.report();
    uint32_t first = static_cast<uint32_t>(r.counts.jackpotCount);
    for (uint32_t line = report.nextWanted(report.context, settings_, first);
         line - first <= r.endJackpot - first && line != first; line = report.nextWanted(report.context, settings_, line)) {
      const Checkpoint& at = checkpointBefore(start, r.checkpoints, kCheckpointEvery, line - first);
      random.state = at.state;
      restoreScalars(counters, scalarsWithin(settings_, r.counts, at));
      played.jackpotLimit = static_cast<int32_t>(line);
      playSpins(engine_, played, random, counters, report);
      if (recorder.full()) {
        recorder.take(*chunk);
        giveChunk(r, chunk, false, nullptr, 0);
        if ((chunk = takeChunk(index)) == nullptr) return;
      }
    }
    std::vector<Checkpoint>().swap(r.checkpoints);
    recorder.take(*chunk);
    giveChunk(r, chunk, true, nullptr, 0);
  }

  // The whole stretch, a chunk at a time: the play ends at the stretch's end, where the run stops,
  // or when the chunk is full.
  void replayWhole(size_t index, Replay& r, LogRecorder& recorder, RunCounters& counters, RandomSource& random,
                   LogChunk* chunk) {
    RunSettings played = settings_;
    for (;;) {
      uint32_t jackpots = static_cast<uint32_t>(counters.jackpotCount);
      uint32_t toEnd = r.open ? UINT32_MAX : r.endJackpot - jackpots;
      uint32_t toLimit = r.last ? static_cast<uint32_t>(settings_.jackpotLimit) - jackpots : UINT32_MAX;
      uint32_t length = std::min(toEnd, toLimit == 0 ? UINT32_MAX : toLimit);
      played.jackpotLimit = static_cast<int32_t>(jackpots + length);
      playSpins(engine_, played, random, counters, recorder.report());
      recorder.take(*chunk);
      bool finished = r.last ? stopMet(settings_, counters) : counters.jackpotCount == static_cast<int32_t>(r.endJackpot);
      giveChunk(r, chunk, finished, r.last ? &counters : nullptr, random.state);
      if (finished || (chunk = takeChunk(index)) == nullptr) return;
    }
  }

  // The main thread's part: each stretch's chunks in the run's order, written to the real
  // streams as the one thread's report would have written them.
  bool handOver() {
    std::unique_lock lock(mutex_);
    for (;;) {
      chunkReady_.wait(lock, [&] { return handing_ < replayEnd() && replayOf(handing_).handed < replayOf(handing_).chunks.size(); });
      Replay& r = replayOf(handing_);
      LogChunk* chunk = r.chunks[r.handed++];
      bool done = r.finished && r.handed == r.chunks.size();
      lock.unlock();
      bool ok = writeChunk(*reporting_.streams, *chunk);
      chunk->clear();
      lock.lock();
      free_.push_back(chunk);
      // Threads wait for a chunk, or for work that a chunk holds up, only while two or fewer are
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

  const SpinEngine engine_;
  const RunSettings& settings_;
  const Waypoint start_;
  RunReporting& reporting_;
  const unsigned threads_;
  const uint64_t stretchDraws_;
  const size_t lookahead_;
  const bool brief_;
  // Stretches counted and not yet written, at most: a brief stretch keeps its checkpoints till
  // then; the others only a small record, and more of them keep the threads busy while chunks
  // wait for their turn.
  const size_t backlog_;
  const int threadThatFails_;
  std::vector<std::unique_ptr<Workspace>> workspaces_;  // one a thread
  std::vector<std::thread> workers_;

  std::mutex mutex_;
  bool started_ = false;  // every thread has started
  std::condition_variable workReady_;   // idle threads wait here for work
  std::condition_variable pieceFreed_;  // threads in a stretch wait here for a free chunk
  std::condition_variable chunkReady_;  // the main thread waits here for the next chunk
  bool stop_ = false;
  // The first pass, by anchor: surveys are handed out in order, and the counts carried through
  // those done from the front.
  std::deque<Survey> surveys_;  // from anchor surveyBase_ on
  size_t surveyBase_ = 0;
  Survey& surveyOf(size_t anchor) { return surveys_[anchor - surveyBase_]; }
  size_t nextSurvey_ = 0;
  size_t surveyFront_ = 0;  // the anchor of the next stretch whose counts are known
  StretchCounts counts_;
  std::unique_ptr<RunCounters> totals_ = std::make_unique<RunCounters>();  // of the stretches counted
  bool lastFound_ = false;
  // The second pass, by stretch in the run's order.
  std::deque<Replay> replays_;  // from stretch replayBase_ on
  size_t replayBase_ = 0;
  Replay& replayOf(size_t index) { return replays_[index - replayBase_]; }
  size_t replayEnd() const { return replayBase_ + replays_.size(); }
  size_t nextReplay_ = 0;
  size_t handing_ = 0;
  std::vector<std::unique_ptr<LogChunk>> pool_;
  std::vector<LogChunk*> free_;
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
    double most = briefLayout(settings) ? kStretchJackpots * perJackpot : kStretchLines * perJackpot;
    most = std::clamp(most, 8192.0, 16777216.0);
    stretchDraws = static_cast<uint64_t>(std::clamp(share, std::min(262144.0, most), most));
  }
  // Where every jackpot has its line, the main thread is busy writing them out: it gets a
  // processor of its own.
  SharingPlan played = plan;
  if (!briefLayout(settings) && played.threads >= 4) --played.threads;
  std::unique_ptr<SharedRun> run;
  try {
    run = std::make_unique<SharedRun>(engine, settings, random, reporting, played, stretchDraws);
  } catch (const std::bad_alloc&) {
    run.reset();
  }
  if (!run || !run->startThreads()) return playSpins(engine, settings, random, counters, report);
  return run->play(random, counters);
}
