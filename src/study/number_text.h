// Numbers as the writers show them: the same bytes for the same value on every run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace study {

// The shortest text that reads back as the same double ("0.1", "204.8095238095238").
std::string shortest(double value);
// Fixed decimals ("204.81"), in the C locale.
std::string fixed(double value, int decimals);
// As fixed, or "-" when there is no value.
std::string fixedOr(const std::optional<double>& value, int decimals, const char* none = "-");

}  // namespace study
