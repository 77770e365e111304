#include "study/command_line/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <variant>

#include "platform/version.h"
#include "study/command_line/list_parser.h"

namespace study {

namespace {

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
              Report, Detail, Cells, Progress, Balls, Rotation, YenPerBall, Help, Version, kOptionCount };
struct OptionName {
  const char* name;
  bool takesValue;
};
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
    if (candidate == name) return static_cast<Option>(i);
    if (candidate.starts_with(name)) matches.push_back(static_cast<Option>(i));
  }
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
bool takePairs(const std::string& name, const std::string& text, std::vector<std::pair<int, int>>& pairs,
               std::string& message) {
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    std::string pair = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    size_t colon = pair.find(':');
    uint64_t odds = 0, factor = 0;
    if (colon == std::string::npos) {
      message = "--" + name + ": '" + pair + "' is not ODDS:FACTOR";
      return false;
    }
    if (!takeNumber(name, pair.substr(0, colon), 4, 999, odds, message) ||
        !takeNumber(name, pair.substr(colon + 1), 0, 32767, factor, message))
      return false;
    std::pair<int, int> setting{static_cast<int>(odds), static_cast<int>(factor)};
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
  bool plain = !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos;
  if (!plain || error != std::errc() || end != text.data() + text.size() || !(value >= low && value <= high)) {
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
  if (!balls || !rotation) {
    message = std::string("a night's balance needs both '--balls' and '--rotation'");
    return false;
  }
  BalanceAsked asked;
  size_t colon = balls->find(':');
  if (!takeNumber("balls", balls->substr(0, colon), 1, 100000, asked.balls, message)) return false;
  asked.variationBalls = asked.balls;
  if (colon != std::string::npos && !takeNumber("balls", balls->substr(colon + 1), 1, 100000, asked.variationBalls, message))
    return false;
  if (!takeDecimal("rotation", *rotation, 0.01, 100000, asked.rotation, message)) return false;
  if (yen && !takeDecimal("yen-per-ball", *yen, 0.01, 10000, asked.yenPerBall, message)) return false;
  target = asked;
  return true;
}

// --detail: settings of the map, named as --pairs names them.
bool takeDetail(const std::string& text, const std::vector<std::pair<int, int>>& settings,
                std::vector<std::pair<int, int>>& detail, std::string& message) {
  if (!takePairs("detail", text, detail, message)) return false;
  for (auto [odds, factor] : detail)
    if (std::find(settings.begin(), settings.end(), std::pair{odds, factor}) == settings.end()) {
      message = "--detail: " + std::to_string(odds) + ":" + std::to_string(factor) + " is not one of the settings played";
      return false;
    }
  return true;
}

}  // namespace

std::vector<std::pair<int, int>> settingsOf(const StudyOptions& options) {
  if (!options.pairs.empty()) return options.pairs;
  std::vector<std::pair<int, int>> settings;
  for (int odds : options.odds)
    for (int factor : options.factors) settings.emplace_back(odds, factor);
  return settings;
}

std::string tryHelpText() { return std::string("Try '") + kProgramName + " --help' for more information.\n"; }

ParsedCommandLine parseCommandLine(int argc, const char* const* argv) {
  ParsedCommandLine result;
  auto fail = [&](std::string message) {
    result.action = ParsedCommandLine::Action::Error;
    result.text = std::move(message);
    return result;
  };
  auto print = [&](std::string text) {
    result.action = ParsedCommandLine::Action::Print;
    result.text = std::move(text);
    return result;
  };

  // Each option's last value (a flag's is empty), and the first operand, which is refused once
  // every option has been read, as getopt_long reads options after operands too.
  std::array<std::optional<std::string>, kOptionCount> given;
  std::optional<std::string> operand;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      if (!operand) operand = argument;
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument[1] != '-') {  // a short option, of which -h is the only one
      if (argument[1] != 'h') return fail(std::string("invalid option -- '") + argument[1] + "'");
      return print(std::string(kUsage) + "\n" + kHelp);
    }
    size_t equals = argument.find('=');
    auto found = findOption(argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2), argument);
    if (auto* message = std::get_if<std::string>(&found)) return fail(*message);
    Option option = std::get<Option>(found);
    std::string value;
    if (equals != std::string::npos) {
      if (!kOptions[option].takesValue) return fail("option '" + dashed(option) + "' doesn't allow an argument");
      value = argument.substr(equals + 1);
    } else if (kOptions[option].takesValue) {
      if (i + 1 == argc) return fail("option '" + dashed(option) + "' requires an argument");
      value = argv[++i];
    }
    if (option == Help) return print(std::string(kUsage) + "\n" + kHelp);
    if (option == Version) return print(versionText());
    given[option] = std::move(value);
  }
  if (operand) return fail("extra operand '" + *operand + "'");
  for (auto [first, second] : {std::pair{Spins, Jackpots}, std::pair{Period, Spins}, std::pair{Period, Jackpots},
                               std::pair{Pairs, Odds}, std::pair{Pairs, Factor}, std::pair{Period, Balls},
                               std::pair{Period, Rotation}, std::pair{Period, YenPerBall}})
    if (given[first] && given[second])
      return fail("options '" + dashed(first) + "' and '" + dashed(second) + "' are mutually exclusive");

  StudyOptions& options = result.options;
  std::string message;
  if (given[Odds] && !takeList("odds", *given[Odds], 4, 999, options.odds, message)) return fail(message);
  if (given[Factor] && !takeList("factor", *given[Factor], 0, 32767, options.factors, message)) return fail(message);
  if (given[Pairs] && !takePairs("pairs", *given[Pairs], options.pairs, message)) return fail(message);
  if (given[Seeds]) {
    if (!takeList("seeds", *given[Seeds], 0, 65535, options.seeds, message)) return fail(message);
  } else {
    options.seeds.resize(65536);
    for (int seed = 0; seed < 65536; ++seed) options.seeds[static_cast<size_t>(seed)] = seed;
  }
  if (given[Spins] && !takeNumber("spins", *given[Spins], 1, kMaxSpins, options.spins, message)) return fail(message);
  if (given[Jackpots] && !takeNumber("jackpots", *given[Jackpots], 1, kMaxJackpots, options.jackpots, message))
    return fail(message);
  options.period = given[Period].has_value();
  if (options.period) options.seeds.resize(1);  // the whole period is one run, from the first seed
  if (const auto& generator = given[GeneratorOption]) {
    if (*generator == "machine") options.generator = Generator::Machine;
    else if (*generator == "ideal") options.generator = Generator::Ideal;
    else return fail("--generator: '" + *generator + "' is not one of machine, ideal");
  }
  uint64_t threads = 0;
  if (given[Threads] && !takeNumber("threads", *given[Threads], 1, kMaxThreads, threads, message))
    return fail(message);
  options.threads = static_cast<unsigned>(threads);
  if (const auto& format = given[FormatOption]) {
    if (*format == "text") options.format = Format::Text;
    else if (*format == "json") options.format = Format::Json;
    else if (*format == "csv") options.format = Format::Csv;
    else return fail("--format: '" + *format + "' is not one of text, json, csv");
  }
  if (const auto& progress = given[Progress]) {
    if (*progress == "auto") options.progress = ProgressMode::Auto;
    else if (*progress == "always") options.progress = ProgressMode::Always;
    else if (*progress == "never") options.progress = ProgressMode::Never;
    else return fail("--progress: '" + *progress + "' is not one of auto, always, never");
  }
  for (auto [option, file] : {std::pair{Output, &options.output}, std::pair{Runs, &options.runs},
                              std::pair{Report, &options.report}}) {
    if (!given[option]) continue;
    if (given[option]->empty()) return fail(dashed(option) + ": the file name is empty");
    *file = *given[option];
  }
  if (!takeBalance(given[Balls], given[Rotation], given[YenPerBall], options.balance, message)) return fail(message);
  options.cells = given[Cells].has_value();
  if (given[Detail] && !takeDetail(*given[Detail], settingsOf(options), options.detail, message)) return fail(message);
  bool unwinnable = options.pairs.empty() ? options.factors.front() == 0
                                           : std::any_of(options.pairs.begin(), options.pairs.end(),
                                                         [](const std::pair<int, int>& p) { return p.second == 0; });
  if (options.jackpots > 0 && unwinnable)
    return fail("--factor 0 with --jackpots: the raised mode never wins, so a run could never reach its jackpots");
  return result;
}

}  // namespace study
