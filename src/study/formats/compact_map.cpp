/*
 * Reduces a map of many settings to one line each. worstOfEach goes through all tests once and
 * keeps the worst for each setting, and textCompactMap prints them in the order of the settings.
 */
#include "study/formats/compact_map.h"

#include <cstdio>

#include "study/formats/number_text.h"

namespace study {

std::vector<SettingWorst> worstOfEach(const FairnessMap& map, size_t settings) {
  std::vector<SettingWorst> worst(settings);
  for (const TestEntry& t : map.tests) {
    // The test's study is the index of its setting and must be below the number of settings. The
    // pointer kept here leads into map.tests, so the map has to outlive the result.
    SettingWorst& w = worst[t.study];
    ++w.tests;
    w.failures += t.fails() ? 1 : 0;
    const TestEntry* now = w.test;
    // Strict comparisons keep the first of equal tests. With both adjusted p-values at 1, a raw
    // 0.02 displaces a raw 0.3.
    if (!now || t.adjusted.log10 < now->adjusted.log10 ||
        (t.adjusted.log10 == now->adjusted.log10 && t.p.log10 < now->p.log10))
      w.test = &t;
  }
  return worst;
}

std::string testText(const TestEntry& t) {
  std::string out = std::string(lawName(t.law)) + ", " + testName(t.test);
  return t.length() ? out + ", length " + std::to_string(*t.length()) : out;
}

std::string textCompactMap(const FairnessMap& map, const std::vector<Setting>& settings, const std::string& runsOfEach) {
  std::string out = std::to_string(settings.size()) + " settings, each " + runsOfEach + ": a line a setting, its worst\n" +
                    "adjusted p-value (Holm over all " + std::to_string(map.tests.size()) +
                    " tests) and the test that gave it\n";
  char line[256];
  std::snprintf(line, sizeof line, "  %-15s %-9s %s\n", "setting", "adjusted", "worst test");
  out += line;
  const std::vector<SettingWorst> worst = worstOfEach(map, settings.size());
  for (size_t i = 0; i < settings.size(); ++i) {
    std::string name = "1/" + std::to_string(settings[i].odds) + " factor " + std::to_string(settings[i].factor);
    // Null for a setting without a test, which still gets its line.
    const TestEntry* t = worst[i].test;
    std::snprintf(line, sizeof line, "  %-15s %-9s %s\n", name.c_str(), t ? pValueText(t->adjusted).c_str() : "-",
                  t ? testText(*t).c_str() : "no test made");
    out += line;
  }
  return out;
}

}  // namespace study
