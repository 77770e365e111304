/*
 * Turns the command line into a ParsedCommandLine that carries options to run with, text to print
 * or an error message. CLI11 splits the arguments and enforces which options exclude each other;
 * most values land in Raw as text, and takeList and takeNumber then check the numeric ones against
 * their ranges. The first problem found ends the work through the fail lambda, and help and
 * version are answered before those checks. Options that were not given skip their check and keep
 * the defaults of StudyOptions, except the seeds, which are filled in here.
 */
#include "study/options.h"

#include <CLI/CLI.hpp>
#include <variant>

#include "study/list_parser.h"

#ifndef DRAVO_VERSION
#define DRAVO_VERSION "unknown"
#endif

namespace study {

namespace {

// 2^32 needs 33 bits, so these limits and the values checked against them are uint64_t.
constexpr uint64_t kMaxSpins = uint64_t{1} << 32;
constexpr uint64_t kMaxJackpots = 2147483647;
constexpr uint64_t kMaxThreads = 1024;

const char* const kUsage =
    "Usage: dravo-study [--odds LIST] [--factor LIST] [--seeds LIST] [--spins N | --jackpots N]\n"
    "                   [--threads N] [--format text|json|csv] [--output FILE] [--runs FILE]\n"
    "                   [--report FILE] [--progress auto|always|never] [--help] [--version]\n";

// The ranges given here are written out a second time from the limits parseCommandLine checks,
// such as 4 to 999 for the odds, so a changed limit needs a change in both places.
const char* const kHelp =
    "Plays every seed of the machine at each combination of odds and factor, and reports what\n"
    "the runs did beside what the machine's laws predict.\n"
    "\n"
    "  --odds LIST        base odds 1/N, N from 4 to 999 (default 391)\n"
    "  --factor LIST      raising factor, 0 to 32767 (default 7)\n"
    "  --seeds LIST       seeds, 0 to 65535 (default all of them)\n"
    "  --spins N          spins per run, 1 to 4294967296 (default 100000)\n"
    "  --jackpots N       jackpots per run instead, 1 to 2147483647\n"
    "  --threads N        threads (default: the processors this process may run on)\n"
    "  --format FORMAT    standard output as text (default), json or csv\n"
    "  --output FILE      write that output to FILE instead\n"
    "  --runs FILE        write one CSV row per run to FILE\n"
    "  --report FILE      write an HTML report with charts to FILE\n"
    "  --progress WHEN    progress on standard error: auto (on a terminal), always, never\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "A LIST is values and inclusive ranges, comma-separated: 391, 352,371,391, 1-10,20.\n"
    "Every combination of odds and factor is one study, and each study plays every seed.\n";

// Values stay text at first, so that odds of 3, say, are refused with a message built here that
// names the option, not by a conversion inside CLI11.
struct Raw {
  std::string odds, factor, seeds, spins, jackpots, threads, format, progress;
};

// Fills `target` from a LIST option; false with the message set when it is wrong.
bool takeList(const std::string& name, const std::string& text, int low, int high, std::vector<int>& target,
              std::string& message) {
  auto parsed = parseList(text, low, high);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    message = "--" + name + ": " + *error;
    return false;
  }
  // The error alternative is ruled out above, so this get cannot throw; target is written only
  // here and keeps its old value when the list is refused.
  target = std::get<std::vector<int>>(parsed);
  return true;
}

// Works as takeList does, for a single number from low to high, in uint64_t because spins may
// reach 2^32.
bool takeNumber(const std::string& name, const std::string& text, uint64_t low, uint64_t high, uint64_t& target,
                std::string& message) {
  auto parsed = parseNumber(text, low, high);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    message = "--" + name + ": " + *error;
    return false;
  }
  target = std::get<uint64_t>(parsed);
  return true;
}

// CLI11's messages, without the line end some of them carry.
std::string plain(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

std::string usageText() { return kUsage; }

ParsedCommandLine parseCommandLine(int argc, const char* const* argv) {
  ParsedCommandLine result;
  CLI::App app;
  app.set_help_flag();  // help and version are ours, so that their texts and status are too
  // An option given twice takes its last value, as GNU tools do.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  bool help = false, version = false;
  Raw raw;
  CLI::Option* spins = app.add_option("--spins", raw.spins);
  CLI::Option* jackpots = app.add_option("--jackpots", raw.jackpots);
  // With both given, CLI11 throws from parse, so at most one of the two limits comes from the
  // command line.
  spins->excludes(jackpots);
  jackpots->excludes(spins);
  app.add_option("--odds", raw.odds);
  app.add_option("--factor", raw.factor);
  app.add_option("--seeds", raw.seeds);
  app.add_option("--threads", raw.threads);
  app.add_option("--format", raw.format);
  app.add_option("--output", result.options.output);
  app.add_option("--runs", result.options.runs);
  app.add_option("--report", result.options.report);
  app.add_option("--progress", raw.progress);
  CLI::Option* period = app.add_flag("--period", result.options.period);
  period->excludes(spins)->excludes(jackpots);
  app.add_flag("--help", help);
  app.add_flag("--version", version);
  // Captures result by reference, so a refusal overwrites the action and text but keeps whatever
  // options were already filled in.
  auto fail = [&](std::string message) {
    result.action = ParsedCommandLine::Action::Error;
    result.text = std::move(message);
    return result;
  };
  try {
    std::vector<std::string> arguments;
    // CLI11 takes a vector of arguments in reverse order and pops them from its back: --odds 391
    // goes in as 391, --odds. The program's name, argv[0], is left out.
    for (int i = argc - 1; i >= 1; --i) arguments.emplace_back(argv[i]);
    app.parse(arguments);
  } catch (const CLI::ParseError& error) {
    return fail(plain(error.what()));
  }
  // Comes before the value checks, so --help --odds 3 still prints the help; with --version given
  // as well, help wins.
  if (help) {
    result.action = ParsedCommandLine::Action::Print;
    result.text = std::string(kUsage) + "\n" + kHelp;
    return result;
  }
  if (version) {
    result.action = ParsedCommandLine::Action::Print;
    result.text = std::string(kProgramName) + " " + DRAVO_VERSION + "\n";
    return result;
  }

  StudyOptions& options = result.options;
  std::string message;
  if (app.count("--odds") && !takeList("odds", raw.odds, 4, 999, options.odds, message)) return fail(message);
  if (app.count("--factor") && !takeList("factor", raw.factor, 0, 32767, options.factors, message))
    return fail(message);
  if (app.count("--seeds")) {
    if (!takeList("seeds", raw.seeds, 0, 65535, options.seeds, message)) return fail(message);
  } else {
    // Without --seeds the study gets all 65536 seeds, 0 to 65535, in ascending order.
    options.seeds.resize(65536);
    for (int seed = 0; seed < 65536; ++seed) options.seeds[static_cast<size_t>(seed)] = seed;
  }
  if (options.period) options.seeds.resize(1);  // the whole period is one run, from the first seed
  if (app.count("--spins") && !takeNumber("spins", raw.spins, 1, kMaxSpins, options.spins, message))
    return fail(message);
  if (app.count("--jackpots") && !takeNumber("jackpots", raw.jackpots, 1, kMaxJackpots, options.jackpots, message))
    return fail(message);
  // Stays 0 when --threads was not given; a given value is at most 1024, so the cast to unsigned
  // below loses nothing.
  uint64_t threads = 0;
  if (app.count("--threads") && !takeNumber("threads", raw.threads, 1, kMaxThreads, threads, message))
    return fail(message);
  options.threads = static_cast<unsigned>(threads);
  if (app.count("--format")) {
    if (raw.format == "text") options.format = Format::Text;
    else if (raw.format == "json") options.format = Format::Json;
    else if (raw.format == "csv") options.format = Format::Csv;
    else return fail("--format: '" + raw.format + "' is not one of text, json, csv");
  }
  if (app.count("--progress")) {
    if (raw.progress == "auto") options.progress = ProgressMode::Auto;
    else if (raw.progress == "always") options.progress = ProgressMode::Always;
    else if (raw.progress == "never") options.progress = ProgressMode::Never;
    else return fail("--progress: '" + raw.progress + "' is not one of auto, always, never");
  }
  // The count tells an option given with an empty name from one left out, which is no error.
  for (const auto& [name, file] : {std::pair{"output", &options.output}, std::pair{"runs", &options.runs},
                                   std::pair{"report", &options.report}})
    if (app.count(std::string("--") + name) && file->empty()) return fail(std::string("--") + name + ": the file name is empty");
  if (options.jackpots > 0 && options.factors.front() == 0)
    return fail("--factor 0 with --jackpots: the raised mode never wins, so a run could never reach its jackpots");
  return result;
}

}  // namespace study
