// The text report's lines within a terminal's 80 columns: sentences filled into lines, and lines
// of figures too long for one broken after a separator.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace study {

inline constexpr size_t kTextColumns = 80;

// Sentences filled into lines of at most `width` columns, each line after `indent`.
std::string filled(const std::vector<std::string>& sentences, size_t width, const std::string& indent);

// Every line of `text` longer than `width` broken after its last ", ", "; " or ": " that leaves
// the line short enough (else its last blank), the rest indented two more than the line.
std::string withinColumns(const std::string& text, size_t width);

}  // namespace study
