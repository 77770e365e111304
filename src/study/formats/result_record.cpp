/*
 * Writes a study's result, with its runs if given, as a compact byte string and reads it back.
 * Writer and Reader both walk the fields() overloads, which recurse through nested types until
 * one() meets a number, string or container. The bytes hold no names or tags, so the order of the
 * arguments in each overload is the format itself, and moving, adding or removing one makes older
 * records unreadable or misread. Reader never throws on bad bytes by design of its checks: it sets
 * a flag that stays set, which readResultRecord looks at once at the end.
 */
#include "study/formats/result_record.h"

#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace study {

namespace {

// Ignoring const lets one overload serve both directions: Writer passes const objects, Reader ones
// it can change.
template <typename T, typename U>
concept Is = std::same_as<std::remove_const_t<T>, U>;

// Every field of each part of a result, in the record's order: `a` writes or reads each one, so
// that the two directions cannot disagree.
template <typename A, Is<Figure> T>
void fields(A& a, T& f) {
  a(f.observed, f.expected, f.longRun, f.whyNone, f.distinctObserved, f.distinctExpected, f.standardError, f.z);
}
template <typename A, Is<Overlap> T>
void fields(A& a, T& o) {
  a(o.runsMeetingAnother, o.countedDraws, o.repeatedDrawShare, o.zeroDraws);
}
template <typename A, Is<PValue> T>
void fields(A& a, T& p) {
  a(p.value, p.log10);
}
template <typename A, Is<ZTest> T>
void fields(A& a, T& t) {
  a(t.z, t.p, t.refuted);
}
template <typename A, Is<FitTest> T>
void fields(A& a, T& t) {
  a(t.chiSquare, t.freedom, t.pValue, t.certain, t.impossible);
}
template <typename A, Is<ResidualScan> T>
void fields(A& a, T& s) {
  a(s.length, s.z, s.p, s.adjusted, s.scanned, s.refuted);
}
template <typename A, Is<LawTests> T>
void fields(A& a, T& t) {
  a(t.fit, t.rate, t.scan, t.tested, t.certain, t.refuted);
}
template <typename A, Is<Survival> T>
void fields(A& a, T& s) {
  a(s.length, s.observed, s.expected);
}
template <typename A, Is<LawFit> T>
void fields(A& a, T& f) {
  a(f.chance, f.machineChance, f.first, f.bound, f.observed, f.cutAt, f.atRisk, f.expected, f.variance, f.tests,
    f.ended, f.cut, f.longest, f.survival);
}
template <typename A, Is<Spread> T>
void fields(A& a, T& s) {
  a(s.mean, s.deviation, s.quantiles);
}
template <typename A, Is<BalanceAsked> T>
void fields(A& a, T& b) {
  a(b.balls, b.variationBalls, b.rotation, b.yenPerBall);
}
template <typename A, Is<BalanceSpread> T>
void fields(A& a, T& s) {
  a(s.mean, s.deviation, s.quantiles);
}
template <typename A, Is<NightBalance> T>
void fields(A& a, T& b) {
  a(b.asked, b.ballsPerSpin, b.balls, b.shareAhead, b.expected, b.expectedDeviation, b.longRun, b.border,
    b.longRunBorder);
}
template <typename A, Is<Setting> T>
void fields(A& a, T& s) {
  a(s.odds, s.factor);
}
template <typename A, Is<PlayCounts> T>
void fields(A& a, T& c) {
  a(c.spins, c.jackpots, c.variations, c.chainsBegun, c.chainsFinished, c.chainTotal, c.draws);
}
// A field of the result that is not named here would come back with its default value and no
// failure, so a new member must be added to this list as well.
template <typename A, Is<StudyResult> T>
void fields(A& a, T& r) {
  a(r.setting, r.period, r.generator, r.runs, r.played, r.overlap, r.spinsPerJackpot, r.variationShare,
    r.meanChainLength, r.lotteryShare, r.chainLength, r.dry[0], r.dry[1], r.jackpotsPerRun, r.maxChainPerRun,
    r.longestDryPerRun, r.jackpotsPerRunExpected, r.jackpotsPerRunDeviation, r.sortedJackpots,
    r.spinsPerJackpotDeviations, r.balance);
}
template <typename A, Is<Piece> T>
void fields(A& a, T& p) {
  a(p.counts, p.cut, p.zeroDraws, p.budget);
}
template <typename A, Is<RunFigures> T>
void fields(A& a, T& r) {
  a(r.played, r.maxChain, r.longestDry, r.piece);
}

// These traits let one() pick the branch for a container at compile time; the general template
// says no and the specialisation says yes.
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};
template <typename T>
struct IsArray : std::false_type {};
template <typename T, size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};

class Writer {
 public:
  // The comma fold runs from left to right, so the bytes follow the order of the arguments.
  // Reader's operator relies on the same order.
  template <typename... T>
  void operator()(const T&... values) {
    (one(values), ...);
  }
  std::string bytes;

 private:
  void varint(uint64_t v) {
    // Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
    // 0x02.
    for (; v >= 0x80; v >>= 7) bytes += static_cast<char>(0x80 | (v & 0x7f));
    bytes += static_cast<char>(v);
  }
  template <typename T>
  void one(const T& v) {
    // The order of the branches matters: bool is also an integral type, so it must be caught
    // before the integer branches.
    if constexpr (std::is_same_v<T, bool>) {
      bytes += static_cast<char>(v ? 1 : 0);
    } else if constexpr (std::is_enum_v<T>) {
      varint(static_cast<std::make_unsigned_t<std::underlying_type_t<T>>>(v));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
      const auto wide = static_cast<int64_t>(v);
      // Zigzag keeps small negative numbers short: -1 becomes 1, 1 becomes 2, -2 becomes 3. The
      // right shift spreads the sign over all 64 bits.
      varint((static_cast<uint64_t>(wide) << 1) ^ static_cast<uint64_t>(wide >> 63));
    } else if constexpr (std::is_integral_v<T>) {
      varint(v);
    } else if constexpr (std::is_same_v<T, double>) {
      const auto bits = std::bit_cast<uint64_t>(v);
      // Shifting the bits out, lowest byte first, gives the same record whatever the byte order of
      // the host.
      for (int shift = 0; shift < 64; shift += 8) bytes += static_cast<char>(bits >> shift);
    } else if constexpr (std::is_same_v<T, std::string>) {
      varint(v.size());
      bytes += v;
    } else if constexpr (IsOptional<T>::value) {
      one(v.has_value());
      if (v) one(*v);
    } else if constexpr (IsVector<T>::value) {
      varint(v.size());
      for (const auto& element : v) one(element);
    } else if constexpr (IsArray<T>::value) {
      for (const auto& element : v) one(element);
    } else {
      fields(*this, v);
    }
  }
};

// Reads what Writer wrote, and only that: any byte short, a length longer than what is left, a
// value written another way or too large for its field fails the rest.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}
  template <typename... T>
  void operator()(T&... values) {
    (one(values), ...);
  }
  bool ok() const { return ok_; }
  bool atEnd() const { return rest_.empty(); }

 private:
  // Past the end this gives 0 and marks the failure, so callers can go on without a test of their
  // own.
  unsigned char byte() {
    if (rest_.empty()) {
      ok_ = false;
      return 0;
    }
    auto b = static_cast<unsigned char>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }
  // One encoding for each value: no byte of 0 after the first, nothing past 64 bits.
  uint64_t varint() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64 && ok_; shift += 7) {
      unsigned char b = byte();
      // 0x80 0x00 would be a second spelling of 0 and is refused. The tenth byte has room only for
      // bit 63, so it can hold nothing above 1.
      if ((shift > 0 && b == 0) || (shift == 63 && b > 1)) break;
      v |= static_cast<uint64_t>(b & 0x7f) << shift;
      if ((b & 0x80) == 0) return v;
    }
    ok_ = false;
    return 0;
  }
  // A value that T holds, or the record fails.
  template <typename T, typename Wide>
  T narrowed(Wide wide) {
    // 300 read for an 8-bit field fails here instead of being cut to 44. After any earlier failure
    // the result is T{} too.
    if (!std::in_range<T>(wide)) ok_ = false;
    return ok_ ? static_cast<T>(wide) : T{};
  }
  // A count of elements, each at least a byte long.
  size_t count() {
    uint64_t n = varint();
    // Checked before anything is allocated, so a damaged length cannot ask for more elements than
    // there are bytes left. A failed count is 0, which also ends the loops over elements.
    if (n > rest_.size()) ok_ = false;
    return ok_ ? static_cast<size_t>(n) : 0;
  }
  template <typename T>
  void one(T& v) {
    if constexpr (std::is_same_v<T, bool>) {
      unsigned char b = byte();
      // Other non-zero bytes are refused, since they would not be written back as the same byte.
      if (b > 1) ok_ = false;
      v = b == 1;
    } else if constexpr (std::is_enum_v<T>) {
      v = static_cast<T>(narrowed<std::make_unsigned_t<std::underlying_type_t<T>>>(varint()));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
      uint64_t z = varint();
      // Undoes the zigzag: 3 gives 1 ^ -1, which is -2.
      v = narrowed<T>(static_cast<int64_t>(z >> 1) ^ -static_cast<int64_t>(z & 1));
    } else if constexpr (std::is_integral_v<T>) {
      v = narrowed<T>(varint());
    } else if constexpr (std::is_same_v<T, double>) {
      uint64_t bits = 0;
      for (int shift = 0; shift < 64; shift += 8) bits |= static_cast<uint64_t>(byte()) << shift;
      v = std::bit_cast<double>(bits);
    } else if constexpr (std::is_same_v<T, std::string>) {
      size_t n = count();
      // count() has already held n to the bytes left, so both the substr and the removal stay
      // inside the view.
      v.assign(rest_.substr(0, n));
      rest_.remove_prefix(n);
    } else if constexpr (IsOptional<T>::value) {
      bool present = false;
      one(present);
      // Cleared first, so that an absent value leaves nothing behind from the object read into.
      v.reset();
      if (!present) return;
      typename T::value_type value{};
      one(value);
      v = std::move(value);
    } else if constexpr (IsVector<T>::value) {
      v.resize(count());
      for (auto& element : v) one(element);
    } else if constexpr (IsArray<T>::value) {
      for (auto& element : v) one(element);
    } else {
      fields(*this, v);
    }
  }

  std::string_view rest_;
  bool ok_ = true;
};

}  // namespace

std::string resultRecord(const StudyResult& result, const std::vector<RunFigures>* runs) {
  Writer write;
  // The flag for the runs follows the result and is always written; a null pointer means no runs,
  // while an empty list is kept as a list of length 0.
  write(result, runs != nullptr);
  if (runs) write(*runs);
  // The string is a member of a local object, so without the move it would be copied.
  return std::move(write.bytes);
}

std::optional<RecordedStudy> readResultRecord(std::string_view bytes) {
  Reader read(bytes);
  RecordedStudy study;
  bool withRuns = false;
  read(study.result, withRuns);
  // emplace() makes an empty list for the reader to fill, so runs that were kept but empty stay
  // distinct from none.
  if (withRuns) read(study.runs.emplace());
  // Both tests are needed: the first finds short or malformed bytes, the second finds bytes left
  // over after a well-formed record.
  if (!read.ok() || !read.atEnd()) return std::nullopt;
  return study;
}

}  // namespace study
