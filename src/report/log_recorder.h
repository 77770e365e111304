// A run's log recorded into memory in chunks, away from its streams, and the chunks written out
// later in the run's order with the bytes the run's own report would have written: what lets
// parts of one run be played on other threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "report/output_stream.h"
#include "report/run_report.h"
#include "report/streams.h"

// One chunk of the log: its bytes, and the progress lines shown among them, each after the log's
// first `logEnd` bytes.
struct LogChunk {
  std::string log;
  std::string messages;
  struct ProgressLine {
    size_t logEnd, messageEnd;
  };
  std::vector<ProgressLine> progress;
  // Room for a full chunk, made before it is needed.
  void reserve();
  void clear();
};

// A chunk is full once it holds this many bytes, after the line that passes it.
inline constexpr size_t kLogChunkBytes = 64 * 1024;

// The run's report on streams that keep the bytes, and where each progress line falls among them.
// Its last operation on a jackpot "fails" once the chunk is full, which stops the engine right
// after that jackpot, ready to go on.
class LogRecorder {
 public:
  // The report of `real`, its colours and writer, for a run with these settings; the buffers
  // are made now rather than at the first write.
  LogRecorder(const RunSettings& settings, const RunReporting& real);
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  const RunReport& report() const { return report_; }
  bool full() const { return log_.size() + logStream_.buffered() >= kLogChunkBytes; }
  // The log goes on as the run's stands after `jackpotCount` jackpots.
  void resumeAt(int32_t jackpotCount) { resumeLogAt(reporting_.log, jackpotCount); }
  // Moves what has been recorded since the last chunk into `chunk`.
  void take(LogChunk& chunk);

 private:
  static bool recordJackpot(void* context, const RunSettings& settings, const JackpotEntry& entry);
  static bool recordProgress(void* context, const RunSettings& settings, const JackpotEntry& entry);
  static uint32_t nextWanted(void* context, const RunSettings& settings, uint32_t jackpotCount);

  std::string log_, messages_;
  std::vector<LogChunk::ProgressLine> progress_;
  size_t messagesBefore_ = 0;
  OutputStream logStream_, messageStream_;
  Streams streams_;
  RunReporting reporting_;
  RunReport inner_, report_;
};

// Writes `chunk` on the log and message streams of `streams`. The log's blocks fall where the
// bytes fall, so the log fails after the same line as it would line by line, and the chunk then
// stops before that line's progress line, as a failed entry stops the run. False once the log
// has failed.
bool writeChunk(Streams& streams, const LogChunk& chunk);
