/*
 * Turns command-line text into numbers or a message. parseList cuts the text at commas and each
 * item at its dash, has parseNumber check both ends, and marks the values in a table of flags that
 * is read out in order at the end.
 */
#include "study/command_line/list_parser.h"

#include <algorithm>

namespace study {

namespace {

std::string quoted(std::string_view text) {
  std::string out(1, '\'');
  out.append(text);
  out += '\'';
  return out;
}

std::string rangeText(uint64_t low, uint64_t high) {
  return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

}  // namespace

std::variant<uint64_t, std::string> parseNumber(std::string_view text, uint64_t low, uint64_t high) {
  // UINT64_MAX has 20 digits, so longer text is refused outright, even when it is only leading
  // zeros.
  bool digits = !text.empty() && text.size() <= 20 &&
                std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  uint64_t value = 0;
  bool fits = true;
  for (char c : text) {
    if (!digits) break;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, because the next line would wrap: after 1844674407370955161 a
    // digit 5 still fits and a 6 does not.
    if (value > (UINT64_MAX - digit) / 10) fits = false;
    value = value * 10 + digit;
  }
  if (!digits || !fits || value < low || value > high)
    return quoted(text) + " is not " + rangeText(low, high);
  return value;
}

std::variant<std::vector<int>, std::string> parseList(std::string_view text, int low, int high) {
  // Index 0 stands for low, so low must not exceed high.
  std::vector<bool> present(static_cast<size_t>(high - low) + 1, false);
  if (text.empty()) return std::string("the list is empty");
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    std::string_view item = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (item.empty()) return "empty item in the list " + quoted(text);
    // Only the first dash splits: "1-2-3" leaves "2-3" as the last value, which parseNumber
    // refuses, as it does the empty first value of "-5".
    size_t dash = item.find('-');
    std::string_view first = item.substr(0, dash);
    std::string_view last = dash == std::string_view::npos ? first : item.substr(dash + 1);
    auto from = parseNumber(first, static_cast<uint64_t>(low), static_cast<uint64_t>(high));
    if (auto* message = std::get_if<std::string>(&from)) return *message;
    auto to = parseNumber(last, static_cast<uint64_t>(low), static_cast<uint64_t>(high));
    if (auto* message = std::get_if<std::string>(&to)) return *message;
    uint64_t a = std::get<uint64_t>(from), b = std::get<uint64_t>(to);
    if (a > b) return "the range " + quoted(item) + " runs backwards";
    for (uint64_t v = a; v <= b; ++v) present[v - static_cast<uint64_t>(low)] = true;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  std::vector<int> values;
  for (size_t i = 0; i < present.size(); ++i)
    if (present[i]) values.push_back(low + static_cast<int>(i));
  return values;
}

}  // namespace study
