// The command line of dravo-study, read into the request.
#pragma once

#include <string>

#include "study/request/request.h"

namespace study {

// What the command line asks for: a study, a text to print and leave (help, version), or a
// mistake to report.
struct ParsedCommandLine {
  enum class Action { Study, Print, Error } action = Action::Study;
  Request request;
  std::string text;  // Print: the text for standard output; Error: the message, without a newline
};

// Long options as GNU's getopt_long takes them: "--name value" or "--name=value", any
// unambiguous beginning of a name for the name, options and operands in any order, and "--"
// ending the options; "-h" is "--help". Help and version act where they stand, the values are
// checked once the whole line is read.
ParsedCommandLine parseCommandLine(int argc, const char* const* argv);

// The line that follows an error message on standard error, as GNU tools write it.
std::string tryHelpText();

inline constexpr const char* kProgramName = "dravo-study";

}  // namespace study
