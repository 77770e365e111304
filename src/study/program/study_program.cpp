#include "study/program/study_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "platform/processors.h"
#include "platform/write_all.h"
#include "study/cluster/cluster.h"
#include "study/html/html_report.h"
#include "study/outputs/interruption.h"
#include "study/command_line/options.h"
#include "study/outputs/output_files.h"
#include "study/outputs/progress_display.h"
#include "study/html/report_studies.h"
#include "study/play/study_runner.h"
#include "study/formats/writers.h"

namespace study {

namespace {

// Messages come from rank 0 alone, which names itself in a job of several ranks: every rank
// finds the same bad input, and only rank 0 writes files.
void message(const std::string& text) {
  if (cluster::rank() != 0) return;
  std::string rank = cluster::size() > 1 ? "rank 0: " : "";
  (void)writeAll(2, std::string(kProgramName) + ": " + rank + text + "\n");
}

// Running out of memory, said by the rank where it ran out; the message needs no memory.
int outOfMemory() {
  char text[64];
  int length = cluster::size() > 1 ? std::snprintf(text, sizeof text, "%s: rank %d: out of memory\n", kProgramName, cluster::rank())
                                   : std::snprintf(text, sizeof text, "%s: out of memory\n", kProgramName);
  if (length > 0) (void)!::write(2, text, static_cast<size_t>(length));
  return kExitOutputOrMemoryFailed;
}

// An interruption says so; a reader that has gone (SIGPIPE) is left in silence, as GNU tools
// leave it.
void interruptedMessage() {
  if (interruptedStatus() != 128 + SIGPIPE) message("interrupted");
}

int badInput(const std::string& text) {
  if (cluster::rank() == 0)
    (void)writeAll(2, std::string(kProgramName) + ": " + text + "\n" + tryHelpText());
  return kExitBadInput;
}

// The study's outputs in the order they are written: the results, the per-run rows, the page.
enum OutputIndex : size_t { kResults, kRuns, kReport };

// One thread a processor this process may run on; the ranks of a job that share a machine share
// the processors their masks have in common, so that together they never start more threads than
// they may run on.
unsigned defaultThreads() {
  size_t mine = 0;
  std::vector<std::vector<unsigned char>> masks = cluster::masksOnThisMachine(processorMask(), mine);
  return cluster::size() > 1 ? shareOfProcessors(masks, mine) : processorsOfThisProcess();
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
  // Rank 0 alone writes. Every output is checked and opened before anything is played, so that a
  // study that could not deliver fails at once. Its files are unnamed until they are put in place,
  // so that a job whose rank dies, which ends rank 0 too, leaves none behind (a file system
  // without unnamed files leaves the named ones of a rank 0 killed outright).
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
      interruptedMessage();
      return interruptedStatus();
    }
    message(why);
    return kExitOutputOrMemoryFailed;
  };
  auto openOutputs = [&] {
    return outputs.open(error) && (!outputs.asked(kRuns) || outputs.write(kRuns, runsHeader(), error));
  };
  bool opened = !writer || openOutputs();
  // Two outputs that name one file, however spelt, are bad input.
  if (cluster::fromFirst(!opened && outputs.sameFile())) return badInput(error);
  if (!cluster::fromFirst(opened)) return failed(error);

  StudyPlan plan;
  plan.seeds = options.seeds;
  plan.spins = options.spins;
  plan.jackpots = options.jackpots;
  plan.threads = options.threads > 0 ? options.threads : defaultThreads();
  plan.engine = bestSpinEngine();
  plan.period = options.period;
  plan.generator = options.generator;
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
  // Each study's results and runs are written as it ends, and only the HTML report keeps a summary
  // of each.
  ResultStream results(options, limit);
  std::vector<Setting> detail;
  for (auto [odds, factor] : options.detail) detail.push_back({odds, factor});
  ReportStudies report(settings.size(), limit, detail);  // what the HTML report needs of each study
  uint64_t spins = 0;
  // Results that may reach the bar's terminal (on it, or through a pipe's reader) are written
  // with the bar erased; a regular file's never do.
  struct stat target {};
  const bool besideBar = ::fstat(outputFd, &target) == 0 && !S_ISREG(target.st_mode);
  const bool ownTerminal = ::isatty(outputFd) == 1;
  const int pipeFd = S_ISFIFO(target.st_mode) ? outputFd : -1;
  auto deliver = [&](const std::string& text) {
    auto write = [&] { return outputs.write(kResults, text, error); };
    return display && besideBar && !text.empty() ? display->besideBar(text.back() == '\n', ownTerminal, pipeFd, write)
                                                 : write();
  };
  if (writer && !deliver(results.opening())) {
    if (display) display->finish();
    return failed(error);
  }
  std::vector<RunFigures> runs;
  // One process plays whole periods a batch of settings at a time (runPeriods), which keeps the
  // memory that of a batch; a job plays each as a run, its ranks' threads taking one seed.
  std::vector<StudyResult> periods;
  std::vector<RunFigures> periodRuns;
  const size_t batch = std::max<size_t>(1, 2 * plan.threads);
  // The progress bar goes before any message.
  auto endDisplay = [&] {
    if (display) display->finish();
  };
  // One study: 0, or the status the program ends with, its message written.
  auto playStudy = [&](size_t index) {
    auto [odds, factor] = settings[index];
    StudyResult result;
    if (options.period && !job) {
      if (index % batch == 0) {
        std::vector<std::pair<int, int>> next(settings.begin() + static_cast<std::ptrdiff_t>(index),
                                              settings.begin() + static_cast<std::ptrdiff_t>(std::min(settings.size(), index + batch)));
        if (!runner.runPeriods(next, periods, periodRuns, progress, stopRequested())) {
          endDisplay();
          outputs.discard();
          interruptedMessage();
          return interruptedStatus();
        }
      }
      result = std::move(periods[index % batch]);
      runs.assign(1, periodRuns[index % batch]);
    } else if (!runner.run(odds, factor, limit, result, runs, progress, stopRequested())) {
      endDisplay();
      outputs.discard();
      interruptedMessage();
      // Every rank stops here together; each ends with the status of the signal a rank caught,
      // whichever rank that was.
      return cluster::maxOfAll(interruptedStatus());
    }
    if (!writer) return kExitSuccess;
    if (options.balance)
      result.balance = nightBalance(*options.balance, odds, factor, limit, runs, result.spinsPerJackpot.longRun);
    if ((outputs.asked(kRuns) && !outputs.write(kRuns, runsRows(odds, factor, options.seeds, runs), error)) ||
        !deliver(results.study(result))) {
      endDisplay();
      return failed(error);
    }
    spins += result.spins;
    if (outputs.asked(kReport)) report.add(result);
    return kExitSuccess;
  };
  for (size_t index = 0; index < settings.size(); ++index) {
    int status = kExitSuccess;
    try {
      status = playStudy(index);
    } catch (const std::bad_alloc&) {
      endDisplay();
      outputs.discard();
      status = outOfMemory();
    } catch (const cluster::FailedElsewhere& failure) {
      status = failure.status;
    }
    // A failure on any rank ends every rank here, with its status.
    if (job) status = cluster::maxOfAll(status);
    if (status != kExitSuccess) {
      endDisplay();
      outputs.discard();
      return status;
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (display) display->finish();
  if (!writer) return kExitSuccess;

  Speed speed{plan.threads, static_cast<unsigned>(cluster::size()), seconds,
              seconds > 0 ? static_cast<double>(spins) / seconds : 0.0};
  if (faultAt(faults, FaultPoint::ReportMemory)) throw std::bad_alloc();
  bool written = outputs.write(kResults, results.closing(speed), error);
  if (written && outputs.asked(kReport)) {
    ReportData data = report.data(fairnessMapOf(results.tests()));
    data.pairs = results.pairsAnswers();
    written = outputs.write(kReport, htmlReport(data, limit), error);
  }
  // Standard output, devices and FIFOs have had everything; the files go into place together.
  if (!written || stopRequested().load() || !outputs.commit(error)) return failed(error);
  return kExitSuccess;
}

}  // namespace

int runStudyProgram(int argc, const char* const* argv, int outputFd, FaultHook faults) {
  int status = kExitSuccess;
  try {
    status = playStudies(argc, argv, outputFd, faults);
  } catch (const std::bad_alloc&) {
    // The outputs were discarded as the study unwound.
    status = outOfMemory();
  }
  // Every rank of a job ends with the status of the one that failed, rank 0 writing last.
  return cluster::maxOfAll(status);
}

}  // namespace study
