// Lines per second of the jackpot log in each layout, written to /dev/null, with the log's own
// line writing and with the general formatter it is tested against.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "jackpot_log.h"
#include "output_stream.h"

namespace {

void writeLog(benchmark::State& state, RunSettings settings, bool general) {
  int fd = ::open("/dev/null", O_WRONLY);
  OutputStream out(fd, "/dev/null", true, false);
  Streams streams;
  streams.log = streams.standardOutput = streams.info = streams.message = &out;
  makePlain(streams.colours);
  JackpotLog log;
  log.streams = &streams;
  useGeneralFormatterForLog(general);
  int32_t jackpots = 0, spins = 0;
  uint32_t x = 1;
  for (auto _ : state) {
    x = x * 1103515245u + 12345u;
    int32_t dry = static_cast<int32_t>((x >> 16) % 900) + 1;
    if (spins > 2000000000) spins = jackpots = 0;  // counts of a long run, but not wrapped
    spins += dry;
    ++jackpots;
    JackpotEntry entry{static_cast<JackpotKind>(x % 3), dry, jackpots, spins};
    benchmark::DoNotOptimize(logJackpot(log, settings, entry));
  }
  useGeneralFormatterForLog(false);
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
  for (const Layout& layout : layouts)
    for (bool general : {false, true})
      benchmark::RegisterBenchmark((std::string("log/") + layout.name + (general ? "/general" : "/fast")).c_str(),
                                   writeLog, layout.settings, general);
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
