// Numbers as the writers show them: the same bytes for the same value on every run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "study/chi_square.h"

namespace study {

// The shortest text that reads back as the same double ("0.1", "204.8095238095238").
std::string shortest(double value);
// Fixed decimals ("204.81"), in the C locale.
std::string fixed(double value, int decimals);
// As fixed, or "-" when there is no value.
std::string fixedOr(const std::optional<double>& value, int decimals, const char* none = "-");
// A p-value that keeps its exponent: "0.4163" (4 significant digits) from 0.001 up, "3.3e-11"
// below, from the logarithm where the double underflows ("4.2e-412"), "0" for a refuted law and
// "not tested" for none.
std::string pValueText(const std::optional<PValue>& p);

}  // namespace study
