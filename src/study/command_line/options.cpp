/*
 * Reads the command line in two passes. The first, readArguments, walks argv once and stores each
 * option's raw text in a Given array indexed by Option, stopping early for help, version or a
 * malformed option. The second, in parseCommandLine, refuses options that exclude each other and
 * then runs the take functions, which check the texts and fill the Request. They share one
 * convention: false means stop, with the message already set. Their order matters, since takeLimit
 * shortens the seed list that takeStudies fills, and takeDetail compares against the settings that
 * takeStudies read.
 */
#include "study/command_line/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <variant>

#include "platform/version.h"
#include "engine/random_source.h"
#include "study/command_line/list_parser.h"

namespace study {

namespace {

// kHelp repeats this bound and the next in plain digits, so a change here needs one there. The
// value is 4294967296, one more than 32 bits can hold, so a spin limit has to stay in a uint64_t.
constexpr uint64_t kMaxSpins = uint64_t{1} << 32;
constexpr uint64_t kMaxJackpots = 2147483647;
constexpr uint64_t kMaxThreads = 1024;

const char* const kUsage =
    "Usage: dravo-study [--odds LIST] [--factor LIST | --pairs PAIRS] [--seeds LIST]\n"
    "                   [--spins N | --jackpots N | --period] [--threads N]\n"
    "                   [--generator machine|ideal]\n"
    "                   [--format text|json|csv] [--output FILE] [--runs FILE]\n"
    "                   [--report FILE] [--detail PAIRS] [--cells]\n"
    "                   [--progress auto|always|never]\n"
    "                   [--balls N[:M] --rotation SPINS [--yen-per-ball Y]]\n"
    "       dravo-study -h|--help|--version\n";

// The ranges and defaults in this text are typed by hand. The ranges repeat the bounds that
// takeStudies, takeLimit and takeBalance pass to the parsers, and nothing ties the two together.
const char* const kHelp =
    "Plays every seed of the machine at each combination of odds and factor, and\n"
    "reports what the runs did beside what the machine's laws predict.\n"
    "\n"
    "  --odds LIST        base odds 1/N, N from 4 to 999 (default 391)\n"
    "  --factor LIST      raising factor, 0 to 32767 (default 7)\n"
    "  --pairs PAIRS      these settings alone, ODDS:FACTOR,...: 352:7,391:10, each\n"
    "                       compared with the first\n"
    "  --seeds LIST       seeds, 0 to 65535 (default all of them)\n"
    "  --spins N          spins per run, 1 to 4294967296 (default 100000)\n"
    "  --jackpots N       jackpots per run instead, 1 to 2147483647\n"
    "  --period           play the generator's whole output period once for each\n"
    "                       setting, from the first seed of --seeds\n"
    "  --generator WHICH  machine (the default), or ideal: the machine's rules on a\n"
    "                       good generator (std::mt19937_64), a stream for each seed,\n"
    "                       its pieces cut at the same numbers of draws\n"
    "  --threads N        threads (default: the processors this process may run on)\n"
    "  --format FORMAT    standard output as text (default), json or csv\n"
    "  --output FILE      write that output to FILE instead\n"
    "  --runs FILE        write one CSV row per run to FILE\n"
    "  --report FILE      write an HTML report with charts to FILE\n"
    "  --detail PAIRS     give these settings, ODDS:FACTOR,..., a full section of the\n"
    "                       report (the only ones in a map of more than 100 settings)\n"
    "  --cells            keep each law's cells in the JSON of a map of more than\n"
    "                       100 settings (a smaller map's JSON always has them)\n"
    "  --progress WHEN    progress on standard error: auto (on a terminal), always,\n"
    "                       never\n"
    "  --balls N[:M]      a night's balance: the balls a jackpot pays, 1 to 100000\n"
    "                       (M for a variation jackpot, N if not given)\n"
    "  --rotation SPINS   the spins that 1000 yen buys, a decimal from 0.01 to 100000\n"
    "  --yen-per-ball Y   what a ball costs, a decimal from 0.01 to 10000 (default 4)\n"
    "  -h, --help         show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "An option takes its value as the next argument or after '=' (--odds=391), and\n"
    "may be shortened to any beginning that names no other (--sp for --spins).\n"
    "A LIST is values and inclusive ranges, comma-separated: 391, 352,371,391,\n"
    "1-10,20. Every combination of odds and factor is one study, and each study\n"
    "plays every seed. Every spin costs the same, in either mode. A map of more\n"
    "than 100 settings is written compactly: a line a setting, then the failures.\n";

std::string versionText() {
  return std::string("dravo-study (dravo) ") + kDravoVersion + "\n" +
         "Copyright (C) " + kDravoCopyright + "\n" +
         "License: " + kDravoLicense + "\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

// The options, in the order an ambiguous abbreviation lists them.
enum Option { Odds, Factor, Pairs, Seeds, Spins, Jackpots, Period, GeneratorOption, Threads, FormatOption, Output, Runs,
              // kOptionCount must stay last: it sizes both kOptions and Given, and ends the loop
              // in findOption.
              Report, Detail, Cells, Progress, Balls, Rotation, YenPerBall, Help, Version, kOptionCount };
struct OptionName {
  const char* name;
  bool takesValue;
};
// Indexed by Option, so the rows must keep the order of the enum. A missing row would still
// compile, but would leave a null name at the end for findOption to read.
constexpr std::array<OptionName, kOptionCount> kOptions{{{"odds", true},
                                                         {"factor", true},
                                                         {"pairs", true},
                                                         {"seeds", true},
                                                         {"spins", true},
                                                         {"jackpots", true},
                                                         {"period", false},
                                                         {"generator", true},
                                                         {"threads", true},
                                                         {"format", true},
                                                         {"output", true},
                                                         {"runs", true},
                                                         {"report", true},
                                                         {"detail", true},
                                                         {"cells", false},
                                                         {"progress", true},
                                                         {"balls", true},
                                                         {"rotation", true},
                                                         {"yen-per-ball", true},
                                                         {"help", false},
                                                         {"version", false}}};

std::string dashed(Option option) { return std::string("--") + kOptions[option].name; }

// The option that `name` names, exactly or as the beginning of one name alone; or GNU's message.
std::variant<Option, std::string> findOption(const std::string& name, const std::string& argument) {
  std::vector<Option> matches;
  for (int i = 0; i < kOptionCount; ++i) {
    std::string_view candidate = kOptions[static_cast<size_t>(i)].name;
    // An exact name wins at once, even if it were also the beginning of a longer one.
    if (candidate == name) return static_cast<Option>(i);
    if (candidate.starts_with(name)) matches.push_back(static_cast<Option>(i));
  }
  // "pe" leaves only period and is taken. "r" leaves runs, report and rotation, which the message
  // below lists in that order.
  if (matches.size() == 1) return matches.front();
  if (matches.empty()) return "unrecognized option '" + argument + "'";
  std::string message = "option '" + argument + "' is ambiguous; possibilities:";
  for (Option option : matches) message += " '" + dashed(option) + "'";
  return message;
}

// Fills `target` from a LIST option; false with the message set when it is wrong.
bool takeList(const std::string& name, const std::string& text, int low, int high, std::vector<int>& target,
              std::string& message) {
  auto parsed = parseList(text, low, high);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    message = "--" + name + ": " + *error;
    return false;
  }
  target = std::get<std::vector<int>>(parsed);
  return true;
}

// Works as takeList does: `target` is written only on success, and `name` comes without its
// dashes, which are added to the message here.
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

// Fills `pairs` from the value of --pairs or --detail (`name`), ODDS:FACTOR pairs comma-separated,
// each once.
bool takePairs(const std::string& name, const std::string& text, std::vector<Setting>& pairs, std::string& message) {
  size_t start = 0;
  for (;;) {
    // Each round takes the text up to the next comma. A trailing comma, as in "352:7,", leaves an
    // empty last pair, which has no colon and is refused.
    size_t comma = text.find(',', start);
    std::string pair = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    size_t colon = pair.find(':');
    uint64_t odds = 0, factor = 0;
    if (colon == std::string::npos) {
      message = "--" + name + ": '" + pair + "' is not ODDS:FACTOR";
      return false;
    }
    // The split is at the first colon, so "352:7:1" hands "7:1" to the factor, and takeNumber
    // refuses it. Its message names the option and the half that failed, not the whole pair.
    if (!takeNumber(name, pair.substr(0, colon), 4, 999, odds, message) ||
        !takeNumber(name, pair.substr(colon + 1), 0, 32767, factor, message))
      return false;
    Setting setting{static_cast<int>(odds), static_cast<int>(factor)};
    // Compared as numbers rather than as text, so "352:7,0352:7" counts as a repeat. The search
    // covers everything already in `pairs`, so the caller should pass an empty vector.
    if (std::find(pairs.begin(), pairs.end(), setting) != pairs.end()) {
      message = "--" + name + ": " + pair + " is named twice";
      return false;
    }
    pairs.push_back(setting);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// A decimal such as 18.5 or 4, from `low` to `high`: digits with at most one point, no sign, no
// exponent.
bool takeDecimal(const std::string& name, const std::string& text, double low, double high, double& target,
                 std::string& message) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // from_chars alone would also accept "-4", "inf" and "nan", so the characters are checked as
  // well.
  bool plain = !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos;
  // The end check catches text that is only partly a number: "1.2.3" passes the character test,
  // but from_chars stops at the second point.
  if (!plain || error != std::errc() || end != text.data() + text.size() || !(value >= low && value <= high)) {
    // Writes a bound in its shortest form without an exponent, so the message says 100000 and not
    // 1e+05.
    auto plainText = [](double v) {
      char buffer[32];
      auto written = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
      return std::string(buffer, written.ptr);
    };
    message = "--" + name + ": '" + text + "' is not a decimal from " + plainText(low) + " to " + plainText(high);
    return false;
  }
  target = value;
  return true;
}

// --balls N or N:M, --rotation and --yen-per-ball, which ask for the balance together.
bool takeBalance(const std::optional<std::string>& balls, const std::optional<std::string>& rotation,
                 const std::optional<std::string>& yen, std::optional<BalanceAsked>& target, std::string& message) {
  if (!balls && !rotation && !yen) return true;
  // --yen-per-ball alone also ends here: it only refines a balance, while the other two are what
  // make one.
  if (!balls || !rotation) {
    message = std::string("a night's balance needs both '--balls' and '--rotation'");
    return false;
  }
  // Filled locally and copied to `target` at the end, so a mistake in a later option never leaves
  // a half-read balance in the request.
  BalanceAsked asked;
  size_t colon = balls->find(':');
  // Without a colon, substr(0, npos) is the whole value, so "1500" and "1500:400" share this line.
  if (!takeNumber("balls", balls->substr(0, colon), 1, 100000, asked.balls, message)) return false;
  // The default for M: "1500" pays 1500 for both kinds of jackpot, while "1500:400" has the second
  // number overwritten below.
  asked.variationBalls = asked.balls;
  if (colon != std::string::npos && !takeNumber("balls", balls->substr(colon + 1), 1, 100000, asked.variationBalls, message))
    return false;
  if (!takeDecimal("rotation", *rotation, 0.01, 100000, asked.rotation, message)) return false;
  // When --yen-per-ball is not given, asked.yenPerBall keeps the value that BalanceAsked starts
  // with.
  if (yen && !takeDecimal("yen-per-ball", *yen, 0.01, 10000, asked.yenPerBall, message)) return false;
  target = asked;
  return true;
}

// Each option's last value (a flag's is empty), as the command line gives them.
using Given = std::array<std::optional<std::string>, kOptionCount>;

// What reading one argument found: nothing to stop for, or a text to print (help, version) or a
// mistake, as parseCommandLine returns them.
using Stop = std::optional<ParsedCommandLine>;

// Only the action and the text are set. The request keeps its initial values, so a caller has to
// look at the action before using it.
Stop stopWith(ParsedCommandLine::Action action, std::string text) {
  ParsedCommandLine result;
  result.action = action;
  result.text = std::move(text);
  return result;
}
Stop fail(std::string message) { return stopWith(ParsedCommandLine::Action::Error, std::move(message)); }
Stop print(std::string text) { return stopWith(ParsedCommandLine::Action::Print, std::move(text)); }

// The option in argv[i], which begins with "--", and its value (the next argument, which it
// takes, or after '=') into `given`. Help and version act here, where they stand.
Stop readLongOption(int argc, const char* const* argv, int& i, Given& given) {
  // `i` is the caller's loop index. It moves on by one when the value is the next argument, so
  // that readArguments does not read the value again as an option or an operand.
  const std::string argument = argv[i];
  size_t equals = argument.find('=');
  // The name lies between the dashes and the first '='. In "--odds=391" the '=' is at 6, so 4
  // characters are taken from position 2. Later '=' signs belong to the value, so "--output=a=b"
  // names the file "a=b".
  auto found = findOption(argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2), argument);
  if (auto* message = std::get_if<std::string>(&found)) return fail(*message);
  Option option = std::get<Option>(found);
  std::string value;
  if (equals != std::string::npos) {
    // Checked before help and version act, so "--help=x" is a mistake and prints no help.
    if (!kOptions[option].takesValue) return fail("option '" + dashed(option) + "' doesn't allow an argument");
    value = argument.substr(equals + 1);
  } else if (kOptions[option].takesValue) {
    if (i + 1 == argc) return fail("option '" + dashed(option) + "' requires an argument");
    // Taken whatever it looks like: in "--output --cells" the file name is "--cells", and the flag
    // is not set.
    value = argv[++i];
  }
  if (option == Help) return print(std::string(kUsage) + "\n" + kHelp);
  if (option == Version) return print(versionText());
  // A repeated option overwrites the earlier value, and the earlier one is never checked: "--odds
  // bad --odds 352" reads as 352. A flag stores an empty string, so whether an option was given
  // must be asked with has_value, not by looking at the text.
  given[option] = std::move(value);
  return std::nullopt;
}

// Every option's last value into `given`; what stops the reading otherwise. The first operand
// is refused once every option has been read, as getopt_long reads options after operands too.
Stop readArguments(int argc, const char* const* argv, Given& given) {
  std::optional<std::string> operand;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // A lone "-" and an empty argument count as operands. After "--" everything does, even text
    // that begins with dashes.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      // Only the first operand is kept, as the message names just one.
      if (!operand) operand = argument;
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument[1] != '-') {  // a short option, of which -h is the only one
      if (argument[1] != 'h') return fail(std::string("invalid option -- '") + argument[1] + "'");
      // Only the character after the dash is looked at, so "-hx" prints the help too.
      return print(std::string(kUsage) + "\n" + kHelp);
    } else if (Stop stop = readLongOption(argc, argv, i, given)) {
      return stop;
    }
  }
  // Reached only when nothing stopped the loop, so "file --help" still prints the help, and "file
  // --bogus" reports the unknown option instead of the operand.
  if (operand) return fail("extra operand '" + *operand + "'");
  return std::nullopt;
}

// Two options given together that exclude each other, as GNU's message; empty when none are.
std::string exclusions(const Given& given) {
  // Pairs are tried in this order and the first conflict is the one reported: --spins, --jackpots
  // and --period together name --spins and --jackpots. Only presence counts here, as the values
  // have not been parsed yet.
  for (auto [first, second] : {std::pair{Spins, Jackpots}, std::pair{Period, Spins}, std::pair{Period, Jackpots},
                               std::pair{Pairs, Odds}, std::pair{Pairs, Factor}, std::pair{Period, Balls},
                               std::pair{Period, Rotation}, std::pair{Period, YenPerBall}})
    if (given[first] && given[second])
      return "options '" + dashed(first) + "' and '" + dashed(second) + "' are mutually exclusive";
  return "";
}

// One of a few names, as an option's value: `names[i]` for `values[i]`.
template <typename Value, size_t N>
bool takeName(Option option, const std::string& text, const std::array<std::pair<const char*, Value>, N>& names,
              Value& target, std::string& message) {
  std::string list;
  // Names must match in full, since the shortening that option names allow does not extend to
  // their values. The list is gathered along the way for the message: "--format: 'xml' is not one
  // of text, json, csv".
  for (const auto& [name, value] : names) {
    if (text == name) {
      target = value;
      return true;
    }
    list += (list.empty() ? "" : ", ") + std::string(name);
  }
  message = dashed(option) + ": '" + text + "' is not one of " + list;
  return false;
}

// The settings and the seeds: what each study plays.
bool takeStudies(const Given& given, Request& request, std::string& message) {
  // An option that was not given leaves the request's own initial value in place, here and in the
  // next two lines.
  if (given[Odds] && !takeList("odds", *given[Odds], 4, 999, request.odds, message)) return false;
  if (given[Factor] && !takeList("factor", *given[Factor], 0, 32767, request.factors, message)) return false;
  if (given[Pairs] && !takePairs("pairs", *given[Pairs], request.pairs, message)) return false;
  if (given[Seeds]) {
    if (!takeList("seeds", *given[Seeds], 0, kSeedCount - 1, request.seeds, message)) return false;
  } else {
    // Without --seeds the list is every seed from 0 to kSeedCount - 1, ascending, just as
    // parseList would return it.
    request.seeds.resize(kSeedCount);
    for (int seed = 0; seed < kSeedCount; ++seed) request.seeds[static_cast<size_t>(seed)] = seed;
  }
  return true;
}

// How long each run is. The whole period is one run, from the first seed.
bool takeLimit(const Given& given, Request& request, std::string& message) {
  RunLimit& limit = request.limit;
  // The lower bound of 1 means that a limit given by the user is never 0. refuseUnwinnable relies
  // on that for jackpots, where it takes 0 as no jackpot limit.
  if (given[Spins] && !takeNumber("spins", *given[Spins], 1, kMaxSpins, limit.spins, message)) return false;
  if (given[Jackpots] && !takeNumber("jackpots", *given[Jackpots], 1, kMaxJackpots, limit.jackpots, message))
    return false;
  limit.period = given[Period].has_value();
  // Needs the seeds that takeStudies has filled. They are ascending and never empty, so this keeps
  // the smallest: "--seeds 9,3 --period" plays from seed 3.
  if (limit.period) request.seeds.resize(1);
  return true;
}

// --detail: settings of the map, named as --pairs names them; and --cells.
bool takeDetail(const Given& given, Request& request, std::string& message) {
  // Set before the early return, because --cells may be given without --detail.
  request.cells = given[Cells].has_value();
  if (!given[Detail]) return true;
  if (!takePairs("detail", *given[Detail], request.detail, message)) return false;
  // Depends on the odds, factors and pairs already being in the request, so this must come after
  // takeStudies. With "--pairs 352:7,391:10", a detail of 352:10 is refused, because only the
  // named pairs are played.
  const std::vector<Setting> settings = settingsOf(request);
  for (const Setting& s : request.detail)
    if (std::find(settings.begin(), settings.end(), s) == settings.end()) {
      message = "--detail: " + std::to_string(s.odds) + ":" + std::to_string(s.factor) + " is not one of the settings played";
      return false;
    }
  return true;
}

// A run of jackpots must be able to end.
bool refuseUnwinnable(const Request& request, std::string& message) {
  const std::vector<Setting> settings = settingsOf(request);
  // One setting with factor 0 among many is enough to refuse the request, as its runs would not
  // end even if the others did.
  bool unwinnable = std::any_of(settings.begin(), settings.end(), [](const Setting& s) { return s.factor == 0; });
  if (request.limit.jackpots == 0 || !unwinnable) return true;
  message = "--factor 0 with --jackpots: the raised mode never wins, so a run could never reach its jackpots";
  return false;
}

// The generator, the threads, where the results go and in what format, and the progress.
bool takeDelivery(const Given& given, Request& request, std::string& message) {
  if (const auto& generator = given[GeneratorOption]) {
    constexpr std::array<std::pair<const char*, Generator>, 2> kGenerators{
        {{"machine", Generator::Machine}, {"ideal", Generator::Ideal}}};
    if (!takeName(GeneratorOption, *generator, kGenerators, request.generator, message)) return false;
  }
  // Stays 0 when --threads is not given. The range starts at 1, so 0 cannot come from the user and
  // is free to mean that no number was chosen.
  uint64_t threads = 0;
  if (given[Threads] && !takeNumber("threads", *given[Threads], 1, kMaxThreads, threads, message)) return false;
  // The narrowing loses nothing, as the value is at most kMaxThreads.
  request.threads = static_cast<unsigned>(threads);
  if (const auto& format = given[FormatOption]) {
    constexpr std::array<std::pair<const char*, Format>, 3> kFormats{
        {{"text", Format::Text}, {"json", Format::Json}, {"csv", Format::Csv}}};
    if (!takeName(FormatOption, *format, kFormats, request.format, message)) return false;
  }
  if (const auto& progress = given[Progress]) {
    constexpr std::array<std::pair<const char*, ProgressMode>, 3> kModes{
        {{"auto", ProgressMode::Auto}, {"always", ProgressMode::Always}, {"never", ProgressMode::Never}}};
    if (!takeName(Progress, *progress, kModes, request.progress, message)) return false;
  }
  // Pairs each option with the field it fills, so all three file names get the same check. Nothing
  // is opened here: a path that cannot be written is not noticed at this point.
  for (auto [option, file] : {std::pair{Output, &request.output}, std::pair{Runs, &request.runs},
                              std::pair{Report, &request.report}}) {
    if (!given[option]) continue;
    // "--output=" or an empty argument gives an option that is present but has no text.
    if (given[option]->empty()) {
      message = dashed(option) + ": the file name is empty";
      return false;
    }
    *file = *given[option];
  }
  return true;
}

}  // namespace

// Brings its own newline, which the error message before it does not have.
std::string tryHelpText() { return std::string("Try '") + kProgramName + " --help' for more information.\n"; }

ParsedCommandLine parseCommandLine(int argc, const char* const* argv) {
  Given given;
  // Help, version and mistakes in the form of the options end here, before any value is checked:
  // "--odds bad --help" prints the help.
  if (Stop stop = readArguments(argc, argv, given)) return *stop;
  ParsedCommandLine result;
  std::string message = exclusions(given);
  Request& request = result.request;
  // The chain stops at the first failure, so one message is reported even when several values are
  // wrong. takeStudies has to come first: takeLimit, refuseUnwinnable and takeDetail all work on
  // what it stored. An exclusion found above skips the whole chain.
  if (message.empty() && takeStudies(given, request, message) && takeLimit(given, request, message) &&
      takeDelivery(given, request, message) &&
      takeBalance(given[Balls], given[Rotation], given[YenPerBall], request.balance, message) &&
      refuseUnwinnable(request, message) && takeDetail(given, request, message))
    return result;
  // The request may be partly filled by now, so with this action only the text is meant to be
  // used.
  result.action = ParsedCommandLine::Action::Error;
  result.text = std::move(message);
  return result;
}

}  // namespace study
