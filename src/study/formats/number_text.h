// Numbers as the writers show them: the same bytes for the same value on every run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "study/statistics/chi_square.h"

namespace study {

// The shortest text that reads back as the same double ("0.1", "204.8095238095238").
std::string shortest(double value);
// Fixed decimals ("204.81"), in the C locale; a value that rounds to zero is never "-0.00".
std::string fixed(double value, int decimals);
// As fixed, or "-" when there is no value.
std::string fixedOr(const std::optional<double>& value, int decimals, const char* none = "-");
// `digits` significant figures (a standard error): "0.000122", "38.4", "0.0500"; below 1e-4 with
// an exponent ("1.88e-5"), "0" for 0.
std::string significant(double value, int digits = 3);
// As significant, or "-" when there is no value.
std::string significantOr(const std::optional<double>& value, const char* none = "-");
// A share or a chance with `decimals` fixed decimals while that shows three significant figures,
// else with three significant figures: "0.421875", "0.000897", "8.97e-5"; 0 as fixed.
std::string share(double value, int decimals);
// The decimals that print a figure to the place of its standard error's third significant figure,
// and at least `least`: a figure beside its error to that place can be checked against it by eye.
int decimalsFor(const std::optional<double>& error, int least);
// A p-value that keeps its exponent: "0.4163" (4 significant digits) from 0.001 up, "3.3e-11"
// below, from the logarithm where the double underflows ("4.2e-412"), "0" for a refuted law and
// "not tested" for none.
std::string pValueText(const std::optional<PValue>& p);

}  // namespace study
