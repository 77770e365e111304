#include "study/number_text.h"
#include "study/writers.h"

namespace study {

namespace {

std::string field(const std::optional<double>& value) { return value ? shortest(*value) : std::string(); }

}  // namespace

std::string csvReport(const std::vector<StudyResult>& studies) {
  std::string out =
      "odds,factor,runs,spins,jackpots,variations,chains_begun,chains_finished,"
      "spins_per_jackpot,spins_per_jackpot_expected,variation_share,mean_chain_length,"
      "chain_chi_square,chain_degrees_of_freedom,chain_p_value,"
      "base_chi_square,base_degrees_of_freedom,base_p_value,"
      "raised_chi_square,raised_degrees_of_freedom,raised_p_value,"
      "longest_dry_spell,jackpots_mean,jackpots_sd\n";
  for (const StudyResult& s : studies) {
    out += std::to_string(s.odds) + ',' + std::to_string(s.factor) + ',' + std::to_string(s.runs) + ',' +
           std::to_string(s.spins) + ',' + std::to_string(s.jackpots) + ',' + std::to_string(s.variations) + ',' +
           std::to_string(s.chainsBegun) + ',' + std::to_string(s.chainsFinished) + ',' +
           field(s.spinsPerJackpot.observed) + ',' + field(s.spinsPerJackpot.expected) + ',' +
           field(s.variationShare.observed) + ',' + field(s.meanChainLength.observed);
    for (const LawFit* fit : {&s.chainLength, &s.dry[kBase], &s.dry[kRaised]})
      out += ',' + (fit->test.pValue ? shortest(fit->test.chiSquare) : std::string()) + ',' +
             std::to_string(fit->test.freedom) + ',' + (fit->test.pValue ? shortest(fit->test.pValue->value) : std::string());
    uint64_t longest = std::max(s.dry[kBase].longest, s.dry[kRaised].longest);
    out += ',' + std::to_string(longest) + ',' + shortest(s.jackpotsPerRun.mean) + ',' +
           shortest(s.jackpotsPerRun.deviation) + '\n';
  }
  return out;
}

std::string runsHeader() {
  return "odds,factor,seed,spins,jackpots,variations,chains_begun,chains_finished,chain_total,max_chain,"
         "longest_dry_spell,draws,counted_spins,counted_draws\n";
}

std::string runsRows(int odds, int factor, const std::vector<int>& seeds, const std::vector<RunFigures>& runs) {
  std::string out;
  std::string prefix = std::to_string(odds) + ',' + std::to_string(factor) + ',';
  for (size_t i = 0; i < runs.size(); ++i) {
    const RunFigures& r = runs[i];
    const PlayCounts& p = r.played;
    out += prefix + std::to_string(seeds[i]) + ',' + std::to_string(p.spins) + ',' + std::to_string(p.jackpots) +
           ',' + std::to_string(p.variations) + ',' + std::to_string(p.chainsBegun) + ',' +
           std::to_string(p.chainsFinished) + ',' + std::to_string(p.chainTotal) + ',' + std::to_string(r.maxChain) +
           ',' + std::to_string(r.longestDry) + ',' + std::to_string(p.draws) + ',' +
           std::to_string(r.piece.counts.spins) + ',' + std::to_string(r.piece.counts.draws) + '\n';
  }
  return out;
}

}  // namespace study
