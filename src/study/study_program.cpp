#include "study/study_program.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "platform/processors.h"
#include "platform/write_all.h"
#include "study/cluster.h"
#include "study/html_report.h"
#include "study/interruption.h"
#include "study/options.h"
#include "study/output_files.h"
#include "study/progress_display.h"
#include "study/study_runner.h"
#include "study/writers.h"

namespace study {

namespace {

// Messages come from rank 0 alone, which names itself in a job of several ranks: every rank
// finds the same bad input, and only rank 0 writes files.
void message(const std::string& text) {
  if (cluster::rank() != 0) return;
  std::string rank = cluster::size() > 1 ? "rank 0: " : "";
  (void)writeAll(2, std::string(kProgramName) + ": " + rank + text + "\n");
}

int badInput(const std::string& text) {
  if (cluster::rank() == 0)
    (void)writeAll(2, std::string(kProgramName) + ": " + text + "\n" + tryHelpText());
  return kExitBadInput;
}

// The study's outputs in the order they are written: the results, the per-run rows, the page.
enum OutputIndex : size_t { kResults, kRuns, kReport };

// One thread a processor this process may run on; the ranks of a job that share a machine share
// its processors, so that together they never start more threads than it has.
unsigned defaultThreads() {
  unsigned own = processorsOfThisProcess();
  long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  unsigned ranks = static_cast<unsigned>(cluster::ranksOnThisMachine());
  if (ranks <= 1 || online <= 0) return own;
  unsigned share = static_cast<unsigned>(online) / ranks;
  return std::max(1u, std::min(own, share));
}

int playStudies(int argc, const char* const* argv, int outputFd, FaultHook faults) {
  ParsedCommandLine parsed = parseCommandLine(argc, argv);
  if (parsed.action == ParsedCommandLine::Action::Error) return badInput(parsed.text);
  if (parsed.action == ParsedCommandLine::Action::Print) {
    // Every rank of a job reads the same command line; rank 0 alone prints.
    if (cluster::rank() != 0 || writeAll(outputFd, parsed.text)) return kExitSuccess;
    message(std::string("cannot write standard output: ") + std::strerror(errno));
    return kExitOutputOrMemoryFailed;
  }
  const StudyOptions& options = parsed.options;
  catchInterruptions();
  // Rank 0 alone writes. Every output is checked before anything is played, so that a study that
  // could not deliver fails at once. In a job of several ranks rank 0 opens them only once every
  // rank is done, so that a rank that dies leaves no temporary file behind.
  const bool writer = cluster::rank() == 0, job = cluster::size() > 1;
  OutputFiles outputs({options.output.empty() ? OutputName{"", "-"} : OutputName{"--output", options.output},
                       {"--runs", options.runs},
                       {"--report", options.report}},
                      outputFd, faults);
  std::string error;
  // A failure caused by a signal (a FIFO's open cut short, a write to a closed pipe) is the
  // signal's.
  auto failed = [&](const std::string& why) {
    outputs.discard();
    if (stopRequested().load()) {
      message("interrupted");
      return interruptedStatus();
    }
    message(why);
    return kExitOutputOrMemoryFailed;
  };
  auto openOutputs = [&] {
    return outputs.open(error) && (!outputs.asked(kRuns) || outputs.write(kRuns, runsHeader(), error));
  };
  bool opened = !writer || (job ? outputs.check(error) : openOutputs());
  // Two outputs that name one file, however spelt, are bad input.
  if (cluster::fromFirst(!opened && outputs.sameFile())) return badInput(error);
  if (!cluster::fromFirst(opened)) return failed(error);
  std::string runsText;  // a job's --runs rows, until its files are made

  StudyPlan plan;
  plan.seeds = options.seeds;
  plan.spins = options.spins;
  plan.jackpots = options.jackpots;
  plan.threads = options.threads > 0 ? options.threads : defaultThreads();
  plan.engine = bestSpinEngine();
  plan.period = options.period;
  plan.faults = faults;
  StudyRunner runner(plan);
  Progress progress;
  bool showProgress = writer && (options.progress == ProgressMode::Always ||
                                 (options.progress == ProgressMode::Auto && ::isatty(2) == 1));
  const std::vector<std::pair<int, int>> settings = settingsOf(options);
  uint64_t totalRuns = settings.size() * options.seeds.size();
  std::optional<ProgressDisplay> display;
  try {
    if (showProgress) display.emplace(progress, totalRuns, 2);
  } catch (const std::system_error&) {
    // No thread for the progress bar: the study plays without one.
  }

  const RunLimit limit{options.spins, options.jackpots, options.period};
  auto start = std::chrono::steady_clock::now();
  // Each study's results are written as it ends (a job's kept as text until its files are
  // made), and only the HTML report keeps a summary of each.
  ResultStream results(options, limit);
  std::string resultsText = writer ? results.opening() : "";
  ReportData report;  // what the HTML report needs of each study
  uint64_t spins = 0;
  auto deliver = [&](std::string& text) {
    bool ok = job || outputs.write(kResults, text, error);
    if (!job) text.clear();
    return ok;
  };
  if (!deliver(resultsText)) return failed(error);
  std::vector<RunFigures> runs;
  // One process plays whole periods a batch of settings at a time (runPeriods), which keeps the
  // memory that of a batch; a job plays each as a run, its ranks' threads taking one seed.
  std::vector<StudyResult> periods;
  std::vector<RunFigures> periodRuns;
  const size_t batch = std::max<size_t>(1, 2 * plan.threads);
  for (size_t index = 0; index < settings.size(); ++index) {
    auto [odds, factor] = settings[index];
    StudyResult result;
    if (options.period && !job) {
      if (index % batch == 0) {
        std::vector<std::pair<int, int>> next(settings.begin() + static_cast<std::ptrdiff_t>(index),
                                              settings.begin() + static_cast<std::ptrdiff_t>(std::min(settings.size(), index + batch)));
        if (!runner.runPeriods(next, periods, periodRuns, progress, stopRequested())) {
          if (display) display->finish();
          outputs.discard();
          message("interrupted");
          return interruptedStatus();
        }
      }
      result = std::move(periods[index % batch]);
      runs.assign(1, periodRuns[index % batch]);
    } else if (!runner.run(odds, factor, limit, result, runs, progress, stopRequested())) {
      if (display) display->finish();
      outputs.discard();
      message("interrupted");
      // Every rank stops here together; each ends with the status of the signal a rank caught,
      // whichever rank that was.
      return cluster::maxOfAll(interruptedStatus());
    }
    // A job keeps its rows until its files are made; one process writes them as it goes.
    std::string rows = writer && !options.runs.empty() ? runsRows(odds, factor, options.seeds, runs) : "";
    if (job) runsText += rows;
    else if (outputs.asked(kRuns) && !outputs.write(kRuns, rows, error)) {
      if (display) display->finish();
      return failed(error);
    }
    if (!writer) continue;
    spins += result.spins;
    resultsText += results.study(result);
    if (!deliver(resultsText)) {
      if (display) display->finish();
      return failed(error);
    }
    if (outputs.asked(kReport)) report.studies.push_back(summarise(result));
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (display) display->finish();
  if (!writer) return kExitSuccess;
  if (job && !(openOutputs() && (!outputs.asked(kRuns) || outputs.write(kRuns, runsText, error))))
    return failed(error);

  Speed speed{plan.threads, static_cast<unsigned>(cluster::size()), seconds,
              seconds > 0 ? static_cast<double>(spins) / seconds : 0.0};
  if (faultAt(faults, FaultPoint::ReportMemory)) throw std::bad_alloc();
  resultsText += results.closing(speed);
  if (outputs.asked(kReport)) report.map = fairnessMapOf(results.tests());
  bool written = outputs.write(kResults, resultsText, error);
  if (written && outputs.asked(kReport)) written = outputs.write(kReport, htmlReport(report, limit), error);
  // Standard output, devices and FIFOs have had everything; the files go into place together.
  if (!written || stopRequested().load() || !outputs.commit(error)) return failed(error);
  return kExitSuccess;
}

}  // namespace

int runStudyProgram(int argc, const char* const* argv, int outputFd, FaultHook faults) {
  try {
    return playStudies(argc, argv, outputFd, faults);
  } catch (const std::bad_alloc&) {
    // The outputs were discarded as the study unwound. The message needs no memory.
    static const char text[] = "dravo-study: out of memory\n";
    (void)!::write(2, text, sizeof text - 1);
    return kExitOutputOrMemoryFailed;
  }
}

}  // namespace study
