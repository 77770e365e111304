// The one reading of a printf-style format: literal runs and conversions, one piece at a time.
// The general formatter reads its formats with it as it writes; the log's fast writer splits
// its formats with it once, at compile time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct FormatPiece {
  enum class Kind : uint8_t {
    Literal,     // `literal` as it stands
    Percent,     // "%%": one percent sign
    Text,        // %s
    Int16,       // %d: a 16-bit argument
    Int32,       // %ld: a 32-bit argument
    Fixed,       // %f: a double
    Unfinished,  // the format ends inside a conversion
    Unknown,     // any other conversion
  };
  Kind kind = Kind::Literal;
  std::string_view literal;
  bool left = false;   // flag '-': padded on the right
  bool zeros = false;  // flag '0': padded with zeros
  int width = 0;       // the field width; 0 for none
  int precision = -1;  // the digits after the point; -1 for none given
};

// The piece of `format` that starts at `at` (below its size), and where the next one starts.
constexpr size_t readPiece(std::string_view format, size_t at, FormatPiece& piece) {
  piece = FormatPiece{};
  if (format[at] != '%') {
    size_t end = format.find('%', at);
    if (end == std::string_view::npos) end = format.size();
    piece.literal = format.substr(at, end - at);
    return end;
  }
  size_t i = at + 1;
  for (; i < format.size() && (format[i] == '-' || format[i] == '0'); ++i) (format[i] == '-' ? piece.left : piece.zeros) = true;
  for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i) piece.width = piece.width * 10 + (format[i] - '0');
  if (i < format.size() && format[i] == '.')
    for (piece.precision = 0, ++i; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
      piece.precision = piece.precision * 10 + (format[i] - '0');
  bool isLong = i < format.size() && format[i] == 'l';
  if (isLong) ++i;
  if (i >= format.size()) {
    piece.kind = FormatPiece::Kind::Unfinished;
    return format.size();
  }
  switch (format[i]) {
    case '%': piece.kind = FormatPiece::Kind::Percent; break;
    case 's': piece.kind = FormatPiece::Kind::Text; break;
    case 'd': piece.kind = isLong ? FormatPiece::Kind::Int32 : FormatPiece::Kind::Int16; break;
    case 'f': piece.kind = FormatPiece::Kind::Fixed; break;
    default: piece.kind = FormatPiece::Kind::Unknown; break;
  }
  return i + 1;
}
