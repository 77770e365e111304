// The jackpot log's lines written without the general formatter: a format text is split once
// into literal runs and conversions, and every line is then written straight into the stream's
// buffer with hand-made digits. The bytes are those of print() with the same format.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

class OutputStream;

// One argument of a line: a text for %s, a 32-bit integer for %ld, or an average spinCount /
// jackpotCount for %f, kept as its two counts so that it can mostly be rounded in integers.
struct LineArg {
  enum class Type : uint8_t { Text, Long, Average };
  LineArg(std::string_view text) : type(Type::Text), text(text) {}
  LineArg(int32_t value) : type(Type::Long), value(value) {}
  static LineArg average(int32_t spinCount, int32_t jackpotCount) {
    LineArg arg(spinCount);
    arg.type = Type::Average;
    arg.divisor = jackpotCount;
    return arg;
  }

  Type type;
  std::string_view text;
  int32_t value = 0;    // the integer, or the spin count of an average
  int32_t divisor = 0;  // the jackpot count of an average
};

class LineFormat {
 public:
  // Takes literal text and the conversions %s, %ld and %f with optional width and precision; any
  // other conversion is a fault in the program's texts and aborts. The text must outlive this.
  explicit LineFormat(std::string_view format);

  // One line on the stream, as print(stream, format, args) writes it.
  void write(OutputStream& stream, std::initializer_list<LineArg> args) const;
  // The same bytes at `out`, which has room for maxBytes(args); returns the end.
  char* writeTo(char* out, std::initializer_list<LineArg> args) const;
  size_t maxBytes(std::initializer_list<LineArg> args) const;

 private:
  struct Piece {
    enum class Kind : uint8_t { Literal, Text, Long, Fixed };
    Kind kind;
    uint8_t width;
    uint8_t precision;
    std::string_view literal;
  };
  static constexpr int kMaxPieces = 12;
  Piece pieces_[kMaxPieces];
  int count_ = 0;
  size_t fixedBytes_ = 0;  // the most the literals and conversions other than %s can take
};

// spinCount / jackpotCount with `precision` decimals (at most 6), as the general formatter
// prints the double quotient: integer rounding where it gives the same digits, the general
// formatter at exact ties and for counts that are negative or zero. Returns the length.
size_t formatAverage(char* out, int32_t spinCount, int32_t jackpotCount, int precision);
