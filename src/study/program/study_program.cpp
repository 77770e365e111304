#include "study/program/study_program.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/processors.h"
#include "platform/write_all.h"
#include "study/cluster/cluster.h"
#include "study/command_line/options.h"
#include "study/outputs/interruption.h"
#include "study/play/study_runner.h"
#include "study/program/delivery.h"
#include "study/program/study_source.h"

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

// One thread a processor this process may run on; the ranks of a job that share a machine share
// the processors their masks have in common, so that together they never start more threads than
// they may run on.
unsigned defaultThreads() {
  size_t mine = 0;
  std::vector<std::vector<unsigned char>> masks = cluster::masksOnThisMachine(processorMask(), mine);
  return cluster::size() > 1 ? shareOfProcessors(masks, mine) : processorsOfThisProcess();
}

// How a study that cannot finish ends.
enum class Ending {
  Interrupted,   // a signal asked to stop
  OutputFailed,  // an output could not be made or written (the signal's, when one cut it short)
  OutOfMemory,
};

// The one way out of a study that cannot finish: the bar ended, the outputs discarded, the
// reason said (by rank 0, or by the rank whose memory ran out), and the status returned.
int abandon(Delivery& delivery, Ending ending, const std::string& why = "") {
  delivery.discard();
  if (ending == Ending::OutOfMemory) return outOfMemory();
  if (ending == Ending::OutputFailed && !stopRequested().load()) {
    message(why);
    return kExitOutputOrMemoryFailed;
  }
  interruptedMessage();
  return interruptedStatus();
}

// The text that help and version print, by rank 0 alone: every rank reads the same line.
int printText(const std::string& text, int outputFd) {
  if (cluster::rank() != 0 || writeAll(outputFd, text)) return kExitSuccess;
  message(std::string("cannot write standard output: ") + std::strerror(errno));
  return kExitOutputOrMemoryFailed;
}

// Opens every output on rank 0 before anything is played, so that a study that could not
// deliver fails at once: 0, or the status to end with. Two outputs that name one file, however
// spelt, and a checkpoint that cannot go on this study are bad input.
int openDeliveries(Delivery& delivery) {
  std::string error;
  bool opened = delivery.open(error);
  if (cluster::fromFirst(!opened && delivery.badInput())) {
    delivery.discard();
    return badInput(error);
  }
  if (!cluster::fromFirst(opened)) return abandon(delivery, Ending::OutputFailed, error);
  return kExitSuccess;
}

// Delivers on rank 0 what the checkpoint kept, before anything is played: 0, or the status to end
// with. Every rank then skips the `kept` studies.
int resumeStudies(Delivery& delivery, const std::vector<Setting>& settings, size_t& kept) {
  const Kept resumed = delivery.resume(settings);
  if (!cluster::fromFirst(resumed.outcome == Kept::Outcome::Ready))
    return abandon(delivery, Ending::OutputFailed, resumed.error);
  kept = static_cast<size_t>(cluster::maxOfAll(static_cast<int>(resumed.studies)));
  return kExitSuccess;
}

// Plays the `index`-th study, adds its night's balance and delivers it: 0, or the status the
// program ends with, its message said.
int playStudy(size_t index, const Request& request, StudySource& source, Delivery& delivery, uint64_t& spins) {
  StudyResult result;
  std::vector<RunFigures> runs;
  if (!source.next(index, result, runs)) return abandon(delivery, Ending::Interrupted);
  if (cluster::rank() != 0) return kExitSuccess;
  if (request.balance)
    result.balance = nightBalance(*request.balance, result.setting.odds, result.setting.factor, request.limit, runs,
                                  result.spinsPerJackpot.longRun);
  std::string error;
  if (!delivery.study(result, runs, error)) return abandon(delivery, Ending::OutputFailed, error);
  spins += result.played.spins;
  return kExitSuccess;
}

// Every study in order. A failure on any rank ends every rank after that study, with its status.
int playEveryStudy(const Request& request, StudySource& source, Delivery& delivery, size_t studies, uint64_t& spins) {
  for (size_t index = 0; index < studies; ++index) {
    int status = kExitSuccess;
    try {
      status = playStudy(index, request, source, delivery, spins);
    } catch (const std::bad_alloc&) {
      status = abandon(delivery, Ending::OutOfMemory);
    } catch (const cluster::FailedElsewhere& failure) {
      status = failure.status;
    }
    if (cluster::size() > 1) status = cluster::maxOfAll(status);
    if (status != kExitSuccess) {
      delivery.discard();
      return status;
    }
  }
  return kExitSuccess;
}

// Read the request, open the deliveries, play, analyse and deliver each study, and put the
// files in place.
int playStudies(int argc, const char* const* argv, int outputFd, FaultHook faults) {
  ParsedCommandLine parsed = parseCommandLine(argc, argv);
  if (parsed.action == ParsedCommandLine::Action::Error) return badInput(parsed.text);
  if (parsed.action == ParsedCommandLine::Action::Print) return printText(parsed.text, outputFd);
  Request& request = parsed.request;
  if (request.threads == 0) request.threads = defaultThreads();
  catchInterruptions();

  std::unique_ptr<Delivery> delivery = cluster::rank() == 0 ? writingDelivery(request, outputFd, faults) : silentDelivery();
  if (int status = openDeliveries(*delivery); status != kExitSuccess) return status;

  const std::vector<Setting> all = settingsOf(request);
  size_t kept = 0;
  if (int status = resumeStudies(*delivery, all, kept); status != kExitSuccess) return status;
  // What is left to play.
  const std::vector<Setting> settings(all.begin() + static_cast<std::ptrdiff_t>(kept), all.end());
  StudyRunner runner(request, PlaySetup{bestSpinEngine(), faults});
  StudyProgress progress;
  delivery->showProgress(progress, settings.size() * request.seeds.size());
  const bool batches = request.limit.period && cluster::size() == 1;
  std::unique_ptr<StudySource> source =
      batches ? periodBatches(runner, settings, 2 * request.threads, progress, stopRequested())
              : studyByStudy(runner, settings, progress, stopRequested());
  auto start = std::chrono::steady_clock::now();
  uint64_t spins = 0;
  if (int status = playEveryStudy(request, *source, *delivery, settings.size(), spins); status != kExitSuccess)
    return status;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  delivery->endProgress();

  Speed speed{request.threads, static_cast<unsigned>(cluster::size()), seconds,
              seconds > 0 ? static_cast<double>(spins) / seconds : 0.0};
  std::string error;
  if (!delivery->finish(speed, error)) return abandon(*delivery, Ending::OutputFailed, error);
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
