/*
 * Finds the studies whose corrected failures all have one cause, the base-mode residual scan at a
 * short dry spell, and turns them into a single line of the text report, or into an empty string
 * when there are none.
 */
#include "study/formats/seeding_note.h"

#include <cmath>

namespace study {

std::vector<size_t> seedingOnly(const FairnessMap& map, uint64_t runsPerStudy) {
  std::vector<size_t> studies;
  if (runsPerStudy < kSeedingRuns) return studies;
  // Per study, in the map's order: whether it fails at all, and whether anything else fails.
  std::vector<bool> fails, other;
  for (const TestEntry& t : map.tests) {
    // Both lists grow together to the highest study index met, new entries false: a first test of
    // study 4 makes five of each.
    if (t.study >= fails.size()) fails.resize(t.study + 1), other.resize(t.study + 1);
    if (!(t.adjusted.log10 < std::log10(kFamilyLevel))) continue;
    fails[t.study] = true;
    bool seeding = t.law == Law::BaseDrySpells && t.test == TestKind::LargestResidual && t.length() &&
                   *t.length() <= kSeedingSpins;
    if (!seeding) other[t.study] = true;
  }
  for (size_t i = 0; i < fails.size(); ++i)
    if (fails[i] && !other[i]) studies.push_back(i);
  return studies;
}

std::string textSeedingNote(const FairnessMap& map, const std::vector<Setting>& settings, uint64_t runsPerStudy) {
  std::vector<size_t> studies = seedingOnly(map, runsPerStudy);
  // Leaving here keeps front() off an empty list.
  if (studies.empty()) return "";
  const Setting& first = settings[studies.front()];
  std::string which = studies.size() == 1 ? "1/" + std::to_string(first.odds) + " factor " + std::to_string(first.factor) + " fails"
                                          : std::to_string(studies.size()) + " studies fail";
  return "  seeding: " + which + " only at base-mode dry spells of " + std::to_string(kSeedingSpins) +
         " spins or fewer: the seeds' lattice of first draws, not the play (compare --generator ideal)\n";
}

}  // namespace study
