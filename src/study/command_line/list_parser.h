// LIST values of the command line: comma-separated values and inclusive ranges ("391",
// "352,371,391", "0-65535", "1-10,20"). A list is a set: the values come back in ascending
// order, each once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace study {

// A whole decimal number from `low` to `high`: digits only, no sign, no blanks. Returns the
// number, or a message saying what is wrong with the text.
std::variant<uint64_t, std::string> parseNumber(std::string_view text, uint64_t low, uint64_t high);

// The values of the list, each from `low` to `high` (a flag is kept for every value between);
// or a message saying what is wrong.
std::variant<std::vector<int>, std::string> parseList(std::string_view text, int low, int high);

}  // namespace study
