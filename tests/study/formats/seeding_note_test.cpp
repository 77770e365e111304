// Which studies the seeding line names: a study of many seeds whose every failure is the
// base-mode scan at a short dry spell, and no other.
#include "study/formats/seeding_note.h"

#include <gtest/gtest.h>

namespace {

using study::PValue;
using study::TestEntry;

const PValue kFails{1e-9, -9}, kPasses{0.5, -0.30103};
constexpr study::Law kBase = study::Law::BaseDrySpells;
constexpr study::TestKind kScan = study::TestKind::LargestResidual;

TEST(SeedingNote, OnlyStudiesWhoseEveryFailureIsAShortBaseDrySpell) {
  study::FairnessMap map;
  auto add = [&](size_t study, study::Law law, study::TestKind test, PValue adjusted, std::optional<size_t> length) {
    map.tests.emplace_back(study, law, test, adjusted, adjusted, length);
  };
  add(0, kBase, kScan, kFails, 8);    // the lattice's mark
  add(0, study::Law::ChainLength, study::TestKind::Fit, kPasses, std::nullopt);        // a passing test does not count
  add(1, kBase, kScan, kFails, 304);  // past the first few hundred spins
  add(2, kBase, kScan, kFails, 7);
  add(2, kBase, study::TestKind::Fit, kFails, std::nullopt);      // and something else fails
  add(3, study::Law::RaisedDrySpells, kScan, kFails, 7);
  add(4, kBase, kScan, kPasses, 8);   // nothing fails
  add(5, kBase, kScan, kFails, 300);
  EXPECT_EQ(study::seedingOnly(map, 65536), (std::vector<size_t>{0, 5}));
  EXPECT_TRUE(study::seedingOnly(map, study::kSeedingRuns - 1).empty());  // too few seeds for the lattice

  std::vector<study::Setting> settings(6, {437, 7});
  EXPECT_EQ(study::textSeedingNote(map, settings, 65536),
            "  seeding: 2 studies fail only at base-mode dry spells of 300 spins or fewer: the seeds' lattice of first "
            "draws, not the play (compare --generator ideal)\n");
  map.tests.resize(2);
  EXPECT_EQ(study::textSeedingNote(map, settings, 65536).substr(0, 46), "  seeding: 1/437 factor 7 fails only at base-m");
  EXPECT_EQ(study::textSeedingNote(map, settings, 1), "");
}

}  // namespace
