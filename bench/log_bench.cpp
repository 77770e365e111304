// Lines per second of the jackpot log in each layout, written to /dev/null, with the log's own
// line writing and with the general formatter it is tested against.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "report/jackpot_log.h"
#include "report/output_stream.h"

namespace {

// The counts of a run up to 10^8 spins, or of a long one from 10^9 spins on.
enum class Counts { Short, Long };

void writeLog(benchmark::State& state, RunSettings settings, LogWriter writer, bool colour, Counts counts) {
  int fd = ::open("/dev/null", O_WRONLY);
  OutputStream out(fd, "/dev/null", true, false);
  Streams streams;
  streams.log = streams.standardOutput = streams.info = streams.message = &out;
  if (!colour) makePlain(streams.colours);
  JackpotLog log;
  log.streams = &streams;
  log.writer = writer;
  const int32_t first = counts == Counts::Short ? 0 : 1000000000, last = counts == Counts::Short ? 100000000 : 2000000000;
  int32_t jackpots = first / 391, spins = first;
  uint32_t x = 1;
  for (auto _ : state) {
    x = x * 1103515245u + 12345u;
    int32_t dry = static_cast<int32_t>((x >> 16) % 782) + 1;  // 391 spins a jackpot on average
    if (spins > last) spins = first, jackpots = first / 391;
    spins += dry;
    ++jackpots;
    JackpotEntry entry{static_cast<JackpotKind>(x % 3), dry, jackpots, spins};
    benchmark::DoNotOptimize(logJackpot(log, settings, entry));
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
        for (Counts counts : {Counts::Short, Counts::Long})
          benchmark::RegisterBenchmark((std::string("log/") + layout.name + "/" + writer.name + (colour ? "/colour" : "/plain") +
                                        (counts == Counts::Short ? "/short-run" : "/long-run")).c_str(),
                                       writeLog, layout.settings, writer.writer, colour, counts);
}

// Registered at start-up, before the library's main runs them.
[[maybe_unused]] const bool kRegistered = (registerAll(), true);

}  // namespace
