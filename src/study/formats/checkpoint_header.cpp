/*
 * Writes what defines a study as lines of text and compares two such texts part by part.
 * checkpointHeader pairs each key of kParts with a value; partsOf splits a header back into a map,
 * in which headerDifferences looks up the same keys. Values are compared as exact text, so a
 * change in how one is written makes older checkpoints count as different.
 */
#include "study/formats/checkpoint_header.h"

#include <charconv>
#include <map>

#include "platform/version.h"

namespace study {

namespace {

// Kept out of kParts so that keeping the runs or not is never reported as a difference;
// headerKeepsRuns reads it instead.
constexpr std::string_view kRunsKey = "runs";

// Each part of the header, in its order, with the words that name it when it differs.
constexpr std::pair<std::string_view, std::string_view> kParts[] = {
    {"format", "another checkpoint format"}, {"version", "another version of the program"},
    {"settings", "other settings"},          {"seeds", "other seeds"},
    {"run", "another run length"},           {"generator", "another generator"},
    {"balance", "another night's balance"}};

std::string decimal(double value) {
  char text[32];
  // Without a precision, to_chars gives the shortest text that reads back as the same double, so
  // different values cannot share a text. The longest such text fits in the buffer.
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Values and ranges of consecutive values: 0-99,200.
std::string listText(const std::vector<int>& values) {
  std::string text;
  for (size_t i = 0; i < values.size();) {
    // Order and repeats survive: 3, 1, 2 becomes 3,1-2 and 5, 5 stays 5,5. The same seeds in
    // another order are therefore other seeds.
    size_t last = i;
    while (last + 1 < values.size() && values[last + 1] == values[last] + 1) ++last;
    if (!text.empty()) text += ',';
    text += std::to_string(values[i]);
    if (last > i) text += '-' + std::to_string(values[last]);
    i = last + 1;
  }
  return text;
}

std::string settingsText(const Request& request) {
  std::string text;
  for (Setting setting : settingsOf(request)) {
    if (!text.empty()) text += ',';
    text.append(std::to_string(setting.odds)).append(1, ':').append(std::to_string(setting.factor));
  }
  return text;
}

std::string runText(const Request& request) {
  const RunLimit& limit = request.limit;
  if (limit.period) return "period";
  return limit.jackpots > 0 ? std::to_string(limit.jackpots) + " jackpots" : std::to_string(limit.spins) + " spins";
}

std::string balanceText(const Request& request) {
  if (!request.balance) return "none";
  const BalanceAsked& b = *request.balance;
  return std::to_string(b.balls) + ':' + std::to_string(b.variationBalls) + " balls, rotation " + decimal(b.rotation) +
         ", " + decimal(b.yenPerBall) + " yen a ball";
}

std::map<std::string, std::string, std::less<>> partsOf(std::string_view header) {
  std::map<std::string, std::string, std::less<>> parts;
  while (!header.empty()) {
    size_t end = header.find('\n');
    std::string_view line = header.substr(0, end);
    size_t space = line.find(' ');
    // Only the first space divides the line, as a value may hold spaces itself ("100 jackpots"). A
    // line without one gets an empty value, and a repeated key keeps its last.
    parts[std::string(line.substr(0, space))] = space == std::string_view::npos ? "" : line.substr(space + 1);
    header.remove_prefix(end == std::string_view::npos ? header.size() : end + 1);
  }
  return parts;
}

}  // namespace

std::string checkpointHeader(const Request& request, bool keepsRuns) {
  // The values must stand in the order of kParts, which the loop below pairs with them by index.
  const std::string values[] = {"1",           kDravoVersion, settingsText(request), listText(request.seeds),
                                runText(request), generatorName(request.generator), balanceText(request)};
  std::string header;
  for (size_t i = 0; i < std::size(kParts); ++i) header += std::string(kParts[i].first) + ' ' + values[i] + '\n';
  return header + std::string(kRunsKey) + (keepsRuns ? " kept" : " not kept") + '\n';
}

std::vector<std::string> headerDifferences(std::string_view recorded, std::string_view wanted) {
  auto was = partsOf(recorded), is = partsOf(wanted);
  std::vector<std::string> differences;
  for (auto [key, words] : kParts) {
    auto a = was.find(key), b = is.find(key);
    // A part missing on either side counts as different, so an empty header differs in every part.
    if (a == was.end() || b == is.end() || a->second != b->second) differences.emplace_back(words);
  }
  return differences;
}

bool headerKeepsRuns(std::string_view header) {
  auto parts = partsOf(header);
  auto runs = parts.find(kRunsKey);
  return runs != parts.end() && runs->second == "kept";
}

}  // namespace study
