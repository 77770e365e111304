// dravo-study's command line and list parser on inputs made from the fuzzer's bytes.
//
// Input: the arguments separated by NUL bytes. They are parsed as a command line, and each one
// is also parsed as a LIST of seeds and of odds; nothing is played or written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "study/command_line/list_parser.h"
#include "study/command_line/options.h"

namespace {

constexpr size_t kMaxArguments = 16;

void checkList(const std::string& text, int low, int high) {
  auto parsed = study::parseList(text, low, high);
  if (auto* values = std::get_if<std::vector<int>>(&parsed)) {
    // A list is an ascending set within its bounds.
    for (size_t i = 0; i < values->size(); ++i)
      if ((*values)[i] < low || (*values)[i] > high || (i > 0 && (*values)[i] <= (*values)[i - 1])) __builtin_trap();
  } else if (std::get<std::string>(parsed).empty()) {
    __builtin_trap();  // every mistake has a message
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments{"dravo-study"};
  std::string current;
  for (size_t i = 0; i < size && arguments.size() <= kMaxArguments; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (arguments.size() <= kMaxArguments) arguments.push_back(current);
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  study::ParsedCommandLine parsed = study::parseCommandLine(static_cast<int>(argv.size()), argv.data());
  if (parsed.action == study::ParsedCommandLine::Action::Error && parsed.text.empty()) __builtin_trap();
  if (parsed.action == study::ParsedCommandLine::Action::Study) {
    const study::Request& r = parsed.request;
    if (r.odds.empty() || r.factors.empty() || r.seeds.empty() || (r.limit.jackpots > 0 && r.factors.front() == 0) ||
        (r.limit.period && (r.limit.jackpots > 0 || r.seeds.size() != 1)))
      __builtin_trap();
  }
  for (size_t i = 1; i < arguments.size(); ++i) {
    checkList(arguments[i], 0, 65535);
    checkList(arguments[i], 4, 999);
  }
  return 0;
}
