#include "study/study_program.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/processors.h"
#include "study/atomic_file.h"
#include "study/cluster.h"
#include "study/html_report.h"
#include "study/interruption.h"
#include "study/options.h"
#include "study/progress_display.h"
#include "study/study_runner.h"
#include "study/writers.h"

namespace study {

namespace {

// All of `text` on `fd`; false, with errno, when a write fails.
bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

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

// The output files that were asked for, each created before the first run and renamed into place
// only when everything is written.
struct Outputs {
  AtomicFile output, runs, report;
  AtomicFile* files[3] = {&output, &runs, &report};
  void discard() {
    for (AtomicFile* file : files) file->discard();
  }
};

}  // namespace

int runStudyProgram(int argc, const char* const* argv, int outputFd) {
  ParsedCommandLine parsed = parseCommandLine(argc, argv);
  if (parsed.action == ParsedCommandLine::Action::Error) return badInput(parsed.text);
  if (parsed.action == ParsedCommandLine::Action::Print) {
    if (writeAll(outputFd, parsed.text)) return kExitSuccess;
    message(std::string("cannot write standard output: ") + std::strerror(errno));
    return kExitWriteFailed;
  }
  const StudyOptions& options = parsed.options;
  const std::string* names[3] = {&options.output, &options.runs, &options.report};
  const char* flags[3] = {"--output", "--runs", "--report"};
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (!names[i]->empty() && *names[i] == *names[j])
        return badInput(std::string(flags[i]) + " and " + flags[j] + " name the same file '" + *names[i] + "'");

  catchInterruptions();
  // Rank 0 alone writes. In a job of several ranks it makes its files only once every rank is
  // done, so that a rank that dies leaves no temporary file behind; it tries them at the start
  // all the same, so that an unwritable one ends the job at once.
  const bool writer = cluster::rank() == 0, job = cluster::size() > 1;
  Outputs outputs;
  std::string error;
  auto openOutputs = [&] {
    for (int i = 0; i < 3; ++i)
      if (!names[i]->empty() && !outputs.files[i]->open(*names[i], error)) return false;
    return !outputs.runs.isOpen() || outputs.runs.write(runsHeader(), error);
  };
  bool opened = !writer || openOutputs();
  if (!opened || job) outputs.discard();
  if (!cluster::fromFirst(opened)) {
    message(error);
    return kExitWriteFailed;
  }
  std::string runsText;  // a job's --runs rows, until its files are made

  StudyPlan plan;
  plan.seeds = options.seeds;
  plan.spins = options.spins;
  plan.jackpots = options.jackpots;
  plan.threads = options.threads > 0 ? options.threads : processorsOfThisProcess();
  plan.engine = bestSpinEngine();
  StudyRunner runner(plan);
  Progress progress;
  bool showProgress = writer && (options.progress == ProgressMode::Always ||
                                 (options.progress == ProgressMode::Auto && ::isatty(2) == 1));
  uint64_t totalRuns = options.odds.size() * options.factors.size() * options.seeds.size();
  std::optional<ProgressDisplay> display;
  if (showProgress) display.emplace(progress, totalRuns, 2);

  auto start = std::chrono::steady_clock::now();
  std::vector<StudyResult> studies;
  std::vector<RunFigures> runs;
  for (int odds : options.odds) {
    for (int factor : options.factors) {
      StudyResult result;
      if (!runner.run(odds, factor, result, runs, progress, stopRequested())) {
        if (display) display->finish();
        outputs.discard();
        message("interrupted");
        return interruptedStatus();
      }
      // A job keeps its rows until its files are made; one process writes them as it goes.
      std::string rows = writer && !options.runs.empty() ? runsRows(odds, factor, options.seeds, runs) : "";
      if (job) runsText += rows;
      if (outputs.runs.isOpen() && !outputs.runs.write(rows, error)) {
        if (display) display->finish();
        outputs.discard();
        message(error);
        return kExitWriteFailed;
      }
      studies.push_back(std::move(result));
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (display) display->finish();
  if (!writer) return kExitSuccess;
  if (job && !(openOutputs() && (!outputs.runs.isOpen() || outputs.runs.write(runsText, error)))) {
    outputs.discard();
    message(error);
    return kExitWriteFailed;
  }

  RunLimit limit{options.spins, options.jackpots};
  uint64_t spins = 0;
  for (const StudyResult& s : studies) spins += s.spins;
  Speed speed{plan.threads, static_cast<unsigned>(cluster::size()), seconds,
              seconds > 0 ? static_cast<double>(spins) / seconds : 0.0};
  std::string text = options.format == Format::Json  ? jsonReport(studies, limit, speed)
                     : options.format == Format::Csv ? csvReport(studies)
                                                     : textReport(studies, limit);
  bool written = outputs.output.isOpen() ? outputs.output.write(text, error) : true;
  if (written && outputs.report.isOpen()) written = outputs.report.write(htmlReport(studies, limit), error);
  if (stopRequested().load()) {
    outputs.discard();
    message("interrupted");
    return interruptedStatus();
  }
  for (AtomicFile* file : outputs.files)
    if (written && file->isOpen()) written = file->commit(error);
  if (!written) {
    outputs.discard();
    message(error);
    return kExitWriteFailed;
  }
  if (!outputs.output.path().empty() || writeAll(outputFd, text)) return kExitSuccess;
  message(std::string("cannot write standard output: ") + std::strerror(errno));
  return kExitWriteFailed;
}

}  // namespace study
