#include <cstdio>

#include "study/number_text.h"
#include "study/writers.h"

namespace study {

namespace {

// printf into a string: the text report is a fixed layout of columns.
template <typename... Args>
std::string line(const char* format, Args... args) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

std::string fitLine(const FitTest& test) {
  if (!test.pValue) return "  fit: nothing to test\n";
  return line("  fit: chi-square %s, %d degrees of freedom, p-value %s\n", fixed(test.chiSquare, 2).c_str(),
              test.freedom, pValueText(test.pValue).c_str());
}

std::string versusLine(const char* name, const Versus& v, int decimals) {
  return line("  %-20s %14s %14s\n", name, fixedOr(v.observed, decimals).c_str(), fixedOr(v.expected, decimals).c_str());
}

std::string chainTable(const LawFit& fit) {
  std::string out = line("\n  %-20s %14s %14s\n", "chain length", "observed", "expected");
  for (size_t i = 0; i < fit.observed.size(); ++i) {
    size_t length = fit.first + i;
    std::string name = std::to_string(length) + (length == fit.bound ? " and longer" : "");
    out += line("  %-20s %14llu %14s\n", name.c_str(), static_cast<unsigned long long>(fit.observed[i]),
                fixed(fit.expected[i], 2).c_str());
  }
  out += line("  cut off by the stop: %llu\n", static_cast<unsigned long long>(fit.cut));
  return out + fitLine(fit.test);
}

std::string dryTable(const char* mode, const LawFit& fit) {
  std::string out = line("\n  dry spells, %s mode: win chance %s, %llu ended, %llu cut off by the stop, longest %llu\n",
                         mode, shortest(fit.chance).c_str(), static_cast<unsigned long long>(fit.ended),
                         static_cast<unsigned long long>(fit.cut), static_cast<unsigned long long>(fit.longest));
  if (!fit.survival.empty()) {
    out += line("  %-20s %14s %14s\n", "P(dry spell >= n)", "observed", "expected");
    for (const Survival& s : fit.survival) {
      std::string name = "n = " + std::to_string(s.length);
      out += line("  %-20s %14s %14s\n", name.c_str(), fixed(s.observed, 6).c_str(), fixed(s.expected, 6).c_str());
    }
  }
  return out + fitLine(fit.test);
}

std::string spreadLine(const char* name, const Spread& s) {
  std::string out = line("  %-18s %11s %10s", name, fixed(s.mean, 2).c_str(), fixed(s.deviation, 2).c_str());
  for (uint64_t q : s.quantiles) out += line(" %8llu", static_cast<unsigned long long>(q));
  return out + "\n";
}

}  // namespace

std::string textReport(const std::vector<StudyResult>& studies, const RunLimit& limit) {
  std::string out;
  std::string runLength = limit.jackpots > 0 ? std::to_string(limit.jackpots) + " jackpots"
                                             : std::to_string(limit.spins) + " spins";
  for (size_t i = 0; i < studies.size(); ++i) {
    const StudyResult& s = studies[i];
    if (i > 0) out += "\n";
    out += line("odds 1/%d, factor %d: %llu runs of %s\n", s.odds, s.factor, static_cast<unsigned long long>(s.runs),
                runLength.c_str());
    out += line("  spins %llu, jackpots %llu, variation jackpots %llu, chains begun %llu, finished %llu\n",
                static_cast<unsigned long long>(s.spins), static_cast<unsigned long long>(s.jackpots),
                static_cast<unsigned long long>(s.variations), static_cast<unsigned long long>(s.chainsBegun),
                static_cast<unsigned long long>(s.chainsFinished));
    out += line("\n  %-20s %14s %14s\n", "", "observed", "expected");
    out += versusLine("spins per jackpot", s.spinsPerJackpot, 4);
    out += versusLine("variation share", s.variationShare, 4);
    out += versusLine("mean chain length", s.meanChainLength, 4);
    out += chainTable(s.chainLength);
    out += dryTable("base", s.dry[kBase]);
    out += dryTable("raised", s.dry[kRaised]);
    out += line("\n  %-18s %11s %10s %8s %8s %8s %8s %8s\n", "per run", "mean", "sd", "1%", "5%", "50%", "95%", "99%");
    out += spreadLine("jackpots", s.jackpotsPerRun);
    out += spreadLine("longest chain", s.maxChainPerRun);
    out += spreadLine("longest dry spell", s.longestDryPerRun);
  }
  return out;
}

}  // namespace study
