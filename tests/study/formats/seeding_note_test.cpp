// Which studies the seeding line names: a study of many seeds whose every failure is the
// base-mode scan at a short dry spell, and no other.
#include "study/formats/seeding_note.h"

#include <gtest/gtest.h>

namespace {

using study::PValue;
using study::TestEntry;

const PValue kFails{1e-9, -9}, kPasses{0.5, -0.30103};

TEST(SeedingNote, OnlyStudiesWhoseEveryFailureIsAShortBaseDrySpell) {
  study::FairnessMap map;
  auto add = [&](size_t study, const char* law, const char* test, PValue adjusted, std::optional<size_t> length) {
    map.tests.push_back({study, law, test, adjusted, adjusted, length});
  };
  add(0, "base dry spells", "largest residual", kFails, 8);    // the lattice's mark
  add(0, "chain length", "fit", kPasses, std::nullopt);        // a passing test does not count
  add(1, "base dry spells", "largest residual", kFails, 304);  // past the first few hundred spins
  add(2, "base dry spells", "largest residual", kFails, 7);
  add(2, "base dry spells", "fit", kFails, std::nullopt);      // and something else fails
  add(3, "raised dry spells", "largest residual", kFails, 7);
  add(4, "base dry spells", "largest residual", kPasses, 8);   // nothing fails
  add(5, "base dry spells", "largest residual", kFails, 300);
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
