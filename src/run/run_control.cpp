#include "run/run_control.h"

#include <algorithm>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <vector>

#include "report/format.h"
#include "report/output_stream.h"
#include "report/run_report.h"
#include "platform/standard_descriptors.h"
#include "run/run_spins.h"
#include "texts.h"

namespace {

// The three odds that -x1, -x2 and -x3 name; -x4 to -x999 give 1/k; anything else is ignored.
int16_t oddsFor(int16_t k, int16_t current) {
  switch (k) {
    case 1: return 352;
    case 2: return 371;
    case 3: return 391;
  }
  return k >= 4 && k <= 999 ? k : current;
}

int openForWriting(const char* name) { return ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }

void writeBanner(Streams& streams) {
  const ColourTable& c = streams.colours;
  print(*streams.message, texts::bannerTitle, {c.cyanBack, c.green, c.blue});
  print(*streams.message, texts::bannerCredit, {c.cyan, c.reset});
}

void writeUsage(Streams& streams) {
  OutputStream& out = *streams.message;
  const ColourTable& c = streams.colours;
  print(out, texts::usageColourOn, {c.yellow});
  for (std::string_view line : {texts::usageSynopsis, texts::usagePlain, texts::usageSpins, texts::usageJackpots,
                                texts::usageSeed, texts::usageCount, texts::usageRunning, texts::usageSummary})
    print(out, line);
  print(out, texts::usageSummaryFile, {c.infoFileName});
  print(out, texts::usageBrief);
  print(out, texts::usageBriefFile, {c.infoFileName});
  for (std::string_view line : {texts::usageTable, texts::usageOdds, texts::usageFactor, texts::usageFile})
    print(out, line);
  print(out, texts::usageColourOff, {c.reset});
}

// Says which stream could not be written; true when one could not.
bool reportWriteFailure(Streams& streams, OutputStream* stream) {
  if (stream == nullptr || !stream->failed()) return false;
  const ColourTable& c = streams.colours;
  std::string_view name = stream == streams.standardOutput ? texts::standardOutputName : stream->name();
  print(*streams.message, texts::writeFailed, {c.red, name, c.reset});
  return true;
}

}  // namespace

int32_t readNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

RunSettings boundSpins(RunSettings settings, uint32_t maxSpins) {
  if (maxSpins == 0) return settings;
  // The spins the limit allows: 0 is met when the counter wraps, -1 is taken as no limit.
  uint64_t allowed = settings.spinLimit == -1  ? UINT64_MAX
                     : settings.spinLimit == 0 ? uint64_t{1} << 32
                                               : static_cast<uint32_t>(settings.spinLimit);
  if (allowed > maxSpins) settings.spinLimit = static_cast<int32_t>(maxSpins);
  return settings;
}

ProgramEnvironment environmentOfThisProcess() {
  ClosedStandardDescriptors closed = occupyClosedStandardDescriptors();
  // A write past the file-size limit (ulimit -f) then fails with EFBIG, and the run stops with
  // its message and status 3 as on a full disk, instead of being killed without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  ProgramEnvironment environment;
  if (closed.output) environment.outputFd = -1;
  environment.sharing.threads = std::min(processorsOfThisProcess(), kMostThreads);
  environment.clock = static_cast<int64_t>(std::time(nullptr));
  return environment;
}

namespace {

// What the options set, read in order. -T and -B open the summary file at once; a later one
// replaces the handle of an earlier one, which stays open, unwritten, until the run ends. Only
// the last open's result counts.
struct ReadOptions {
  RunSettings settings;
  int32_t seed = 0;
  const char* logFileName = nullptr;  // the first argument that is not an option
  std::unique_ptr<OutputStream> infoFile;
  std::vector<std::unique_ptr<OutputStream>> replacedInfoFiles;
  bool infoFileFailed = false;
  bool badOption = false;
};

void openInfoFile(ReadOptions& options, const ColourTable& colours) {
  options.settings.summary = true;
  if (options.infoFile) options.replacedInfoFiles.push_back(std::move(options.infoFile));
  std::string name(colours.infoFileName);
  int fd = openForWriting(name.c_str());
  options.infoFileFailed = fd < 0;
  if (!options.infoFileFailed) options.infoFile = std::make_unique<OutputStream>(fd, name, true, false);
}

// One option; false for a letter the program does not know.
bool readOption(const char* argument, ReadOptions& options, Streams& streams) {
  RunSettings& settings = options.settings;
  const char* value = argument + 2;  // only read for letters that take a value
  switch (argument[1]) {
    case 'p': makePlain(streams.colours); break;
    case 'n': settings.spinLimit = readNumber(value); break;
    case 'w':
      settings.jackpotLimit = readNumber(value);
      settings.spinLimit = -1;
      break;
    case 's': options.seed = readNumber(value); break;
    case 'm': settings.showCount = true; break;
    case 'i': settings.showRunning = true; break;
    case 't': settings.summary = true; break;
    case 'b': settings.brief = settings.summary = true; break;
    case 'B':
      settings.brief = true;
      openInfoFile(options, streams.colours);
      break;
    case 'T': openInfoFile(options, streams.colours); break;
    case 'l':
      settings.table = true;
      settings.brief = settings.showCount = settings.showRunning = false;
      break;
    case 'x': settings.denominator = oddsFor(static_cast<int16_t>(readNumber(value)), settings.denominator); break;
    case 'u': settings.multiplier = static_cast<int16_t>(readNumber(value)); break;
    default: return false;
  }
  return true;
}

// The options up to the log file's name, which ends them.
void readOptions(int argc, const char* const* argv, ReadOptions& options, Streams& streams) {
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (argument[0] != '-' && argument[0] != '/') {
      options.logFileName = argument;
      return;
    }
    if (!readOption(argument, options, streams)) {
      options.badOption = true;
      return;
    }
  }
}

// Opens the log file the command line names and says so, then refuses a summary file that did
// not open: the status to end with, or success.
int openLogFile(ReadOptions& options, Streams& streams, std::unique_ptr<OutputStream>& logFile) {
  const ColourTable& c = streams.colours;
  if (const char* name = options.logFileName) {
    int fd = openForWriting(name);
    if (fd < 0) {
      print(*streams.message, texts::logFileNotOpened, {c.red, c.reset});
      return kExitLogNotOpened;
    }
    logFile = std::make_unique<OutputStream>(fd, name, true, false);
    streams.log = logFile.get();
    options.settings.logToFile = true;
    print(*streams.message, texts::logFileNotice, {c.cyan, c.cyanBack, name, c.cyan, c.reset});
  }
  if (options.infoFileFailed) {
    print(*streams.message, texts::infoFileNotOpened, {c.red, c.infoFileName, c.reset});
    return kExitBadOption;
  }
  return kExitSuccess;
}

}  // namespace

int runProgram(int argc, const char* const* argv, const ProgramEnvironment& environment) {
  OutputStream standardOutput(environment.outputFd, "", false, false);
  OutputStream standardError(environment.errorFd, "", false, true);
  standardError.flushFirst(&standardOutput);  // a message never overtakes the log on a console
  Streams streams;
  streams.message = &standardError;
  streams.standardOutput = &standardOutput;
  streams.log = &standardOutput;
  streams.info = &standardOutput;
  ReadOptions options;
  options.seed = static_cast<int32_t>(environment.clock);
  readOptions(argc, argv, options, streams);
  if (options.badOption) {
    writeBanner(streams);
    writeUsage(streams);
    standardOutput.flush();
    return kExitBadOption;
  }
  if (options.infoFile) streams.info = options.infoFile.get();
  writeBanner(streams);
  std::unique_ptr<OutputStream> logFile;
  if (int status = openLogFile(options, streams, logFile); status != kExitSuccess) return status;
  RunSettings& settings = options.settings;
  RandomSource random;
  random.seed(static_cast<uint16_t>(options.seed));
  settings.drawLimit = drawLimitOf(settings.denominator);
  {
    const ColourTable& c = streams.colours;
    print(standardError, texts::settingsLine,
          {c.yellow, c.yellowBack, settings.denominator, c.yellow, c.yellowBack, settings.multiplier, c.reset});
  }

  settings = boundSpins(settings, environment.maxSpins);
  RunReporting reporting;
  reporting.streams = &streams;
  reporting.log.writer = environment.logWriter;
  auto counters = std::make_unique<RunCounters>();
  bool finished = runSpins(environment.engine, settings, random, *counters, makeRunReport(reporting, settings),
                           reporting, environment.sharing);

  // Everything the run wrote must have reached its file or standard output.
  if (logFile) logFile->close();
  if (options.infoFile) options.infoFile->close();
  standardOutput.flush();
  bool failed = reportWriteFailure(streams, streams.log);
  if (!failed && streams.info != streams.log) failed = reportWriteFailure(streams, streams.info);
  if (!finished && !failed) failed = true;  // a report stopped the run without a stream to name
  return failed ? kExitWriteFailed : kExitSuccess;
}
