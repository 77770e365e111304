// Lines per second of the jackpot log in each layout, written to /dev/null, with the log's own
// line writing and with the general formatter it is tested against.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "report/jackpot_log.h"
#include "report/output_stream.h"

namespace {

// The counts of a run up to 10^8 spins, of a long one from 10^9 spins on, or of one past 2^31
// spins, where the spin count has wrapped and it and the average are negative.
enum class Counts { Short, Long, Wrapped };

struct CountRange {
  int32_t firstSpins, lastSpins, firstJackpots;
};

CountRange rangeOf(Counts counts) {
  switch (counts) {
    case Counts::Short: return {0, 100000000, 0};
    case Counts::Long: return {1000000000, 2000000000, 1000000000 / 391};
    case Counts::Wrapped: break;
  }
  return {INT32_MIN, INT32_MIN + 1000000000, static_cast<int32_t>((uint32_t{1} << 31) / 391)};
}

const char* nameOf(Counts counts) {
  switch (counts) {
    case Counts::Short: return "/short-run";
    case Counts::Long: return "/long-run";
    case Counts::Wrapped: break;
  }
  return "/wrapped-run";
}

void writeLog(benchmark::State& state, RunSettings settings, LogWriter writer, bool colour, Counts counts) {
  int fd = ::open("/dev/null", O_WRONLY);
  OutputStream out(fd, "/dev/null", true, false);
  Streams streams;
  streams.log = streams.standardOutput = streams.info = streams.message = &out;
  if (!colour) makePlain(streams.colours);
  JackpotLog log;
  log.streams = &streams;
  log.writer = writer;
  const CountRange range = rangeOf(counts);
  int32_t jackpots = range.firstJackpots, spins = range.firstSpins;
  uint32_t x = 1;
  for (auto _ : state) {
    x = x * 1103515245u + 12345u;
    int32_t dry = static_cast<int32_t>((x >> 16) % 782) + 1;  // 391 spins a jackpot on average
    if (spins > range.lastSpins) spins = range.firstSpins, jackpots = range.firstJackpots;
    spins += dry;
    ++jackpots;
    JackpotEntry entry{static_cast<JackpotKind>(x % 3), dry, jackpots, spins};
    benchmark::DoNotOptimize(writeEntry(log, settings, entry));
  }
  out.flush();
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void registerAll() {
  RunSettings list, listFull, table, brief;
  listFull.showCount = listFull.showRunning = true;
  table.table = true;
  brief.brief = true;
  struct Layout {
    const char* name;
    RunSettings settings;
  } layouts[] = {{"list", list}, {"list-m-i", listFull}, {"table", table}, {"brief", brief}};
  struct Writer {
    const char* name;
    LogWriter writer;
  } writers[] = {{"fast", LogWriter::Fast}, {"general", LogWriter::General}};
  for (const Layout& layout : layouts)
    for (const Writer& writer : writers)
      for (bool colour : {false, true})
        for (Counts counts : {Counts::Short, Counts::Long, Counts::Wrapped})
          benchmark::RegisterBenchmark((std::string("log/") + layout.name + "/" + writer.name + (colour ? "/colour" : "/plain") +
                                        nameOf(counts)).c_str(),
                                       writeLog, layout.settings, writer.writer, colour, counts);
}

// Registered at start-up, before the library's main runs them.
[[maybe_unused]] const bool kRegistered = (registerAll(), true);

}  // namespace
