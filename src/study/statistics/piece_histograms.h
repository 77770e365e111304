// The lengths of the pieces' dry spells and chains, a study's one record of what its pieces did
// between their jackpots: the counts every law test is made on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace study {

// Lengths below the bound have a bin each; every length from the bound on shares the last bin,
// which also keeps how far past the bound its pieces went, so that the risk set of the tail is
// exact. Ended pieces and pieces cut off by the stop are counted apart.
class LengthHistogram {
 public:
  explicit LengthHistogram(size_t bound) : ended_(bound + 1), cut_(bound + 1) {}

  size_t bound() const { return ended_.size() - 1; }
  void end(uint64_t length) { add(ended_, endedPast_, length); }
  void cut(uint64_t length) { add(cut_, cutPast_, length); }
  // Takes end(length) back, but for the longest piece, which the caller keeps and puts back.
  void unend(uint64_t length) {
    size_t bin = length < ended_.size() - 1 ? static_cast<size_t>(length) : ended_.size() - 1;
    if (bin == ended_.size() - 1) endedPast_ -= length - bin;
    --ended_[bin];
  }
  void restoreLongest(uint64_t longest) { longest_ = longest; }
  // For a counting loop that keeps its own longest piece: the bins of the ended lengths below the
  // bound, to add to (longer ones go through end()), and the longest it saw.
  uint64_t* endedBins() { return ended_.data(); }
  void lengthSeen(uint64_t length) { longest_ = length > longest_ ? length : longest_; }

  uint64_t endedAt(size_t bin) const { return ended_[bin]; }
  uint64_t cutAt(size_t bin) const { return cut_[bin]; }
  // The sum of (length - bound) over the pieces in the last bin.
  uint64_t pastBound() const { return endedPast_ + cutPast_; }
  uint64_t longest() const { return longest_; }  // ended or cut

  void add(const LengthHistogram& other);
  void clear();

  // The histogram as words, for combining the ranks of a job: the counts, which add up, and the
  // longest piece, which is a maximum. Unpacking reads what packing wrote and returns the rest.
  void packSums(std::vector<uint64_t>& words) const;
  void packMaxima(std::vector<uint64_t>& words) const;
  const uint64_t* unpackSums(const uint64_t* words);
  const uint64_t* unpackMaxima(const uint64_t* words);

 private:
  void add(std::vector<uint64_t>& bins, uint64_t& past, uint64_t length) {
    if (length > longest_) longest_ = length;
    if (length >= bins.size() - 1) {
      past += length - (bins.size() - 1);
      length = bins.size() - 1;
    }
    ++bins[length];
  }
  std::vector<uint64_t> ended_, cut_;
  uint64_t endedPast_ = 0, cutPast_ = 0;
  uint64_t longest_ = 0;
};

inline constexpr size_t kDryBound = 65536;  // dry spells: exact bins up to 65535 spins
inline constexpr size_t kChainBound = 256;  // chains: exact bins up to 255 jackpots

enum Mode : size_t { kBase = 0, kRaised = 1 };

// The dry spells of each mode and the chains that the pieces of one thread's runs hold, in one
// study. Its size is fixed whatever the runs.
struct PieceHistograms {
  LengthHistogram dry[2]{LengthHistogram(kDryBound), LengthHistogram(kDryBound)};  // by Mode
  LengthHistogram chains{kChainBound};

  void add(const PieceHistograms& other);
  void clear();
  // As LengthHistogram's, for all three.
  void packSums(std::vector<uint64_t>& words) const;
  void packMaxima(std::vector<uint64_t>& words) const;
  void unpackSums(const uint64_t* words);
  void unpackMaxima(const uint64_t* words);
};

}  // namespace study
