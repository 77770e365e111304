#include "report/format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "report/format_pieces.h"
#include "report/output_stream.h"

namespace {

[[noreturn]] void badFormat(std::string_view format, const char* why) {
  std::fprintf(stderr, "dravo: internal error: %s in format \"%.*s\"\n", why,
               static_cast<int>(format.size()), format.data());
  std::abort();
}

// Adds one unit at the last of digits[0, count), carrying leftwards; true when all were nines
// (they are then all zeros, and the caller puts a 1 before them).
bool incrementDigits(char* digits, size_t count) {
  for (size_t i = count; i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

// Where formatted text goes: a stream's buffer or a string, without a copy in between.
struct Sink {
  OutputStream* stream = nullptr;
  std::string* text = nullptr;
  void append(std::string_view bytes) {
    if (stream != nullptr) stream->write(bytes);
    else text->append(bytes);
  }
  void repeat(char c, size_t count) {
    static constexpr std::string_view kBlanks = "                                ";
    static constexpr std::string_view kZeros = "00000000000000000000000000000000";
    std::string_view fill = c == '0' ? kZeros : kBlanks;
    for (; count > fill.size(); count -= fill.size()) append(fill);
    append(fill.substr(0, count));
  }
};

void pad(Sink& out, std::string_view body, int width, bool left, bool zeros) {
  size_t padding = width > 0 && static_cast<size_t>(width) > body.size() ? width - body.size() : 0;
  if (left) {
    out.append(body);
    out.repeat(' ', padding);
  } else if (zeros && !body.empty() && body[0] == '-') {
    out.append("-");
    out.repeat('0', padding);
    out.append(body.substr(1));
  } else {
    out.repeat(zeros ? '0' : ' ', padding);
    out.append(body);
  }
}

}  // namespace

size_t formatInteger(char* out, int32_t value) {
  char digits[12];
  size_t count = 0;
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  size_t length = 0;
  if (value < 0) out[length++] = '-';
  while (count > 0) out[length++] = digits[--count];
  return length;
}

size_t formatFixed(char* out, double value, int precision) {
  size_t length = 0;
  if (std::signbit(value)) out[length++] = '-';
  if (std::isnan(value)) return std::memcpy(out + length, "nan", 3), length + 3;
  if (std::isinf(value)) return std::memcpy(out + length, "inf", 3), length + 3;

  // The exact binary value to 40 significant digits is far more than enough to see on which side
  // of a tie at the sixteenth digit it lies.
  constexpr int kExact = 40;
  constexpr int kKept = 16;
  char scientific[64];
  std::snprintf(scientific, sizeof scientific, "%.*e", kExact - 1, std::fabs(value));
  char digits[kKept];  // digits[0] has the weight 10^exponent
  digits[0] = scientific[0];
  std::memcpy(digits + 1, scientific + 2, kKept - 1);
  int exponent = std::atoi(scientific + kExact + 2);
  if (value == 0) exponent = 0;
  // Sixteen significant digits, half up; the digits after them count as zeros.
  if (scientific[kKept + 1] >= '5' && incrementDigits(digits, kKept)) {
    digits[0] = '1';
    ++exponent;
  }
  auto digitAt = [&](int weight) -> char {  // the digit of weight 10^weight
    int index = exponent - weight;
    return index >= 0 && index < kKept ? digits[index] : '0';
  };

  // Every digit from the highest (or the units) down to the last printed place, then half up;
  // fixed[0] is kept free for a carry into a new digit.
  char fixed[kFixedMax];
  size_t count = 1;
  for (int weight = exponent > 0 ? exponent : 0; weight >= -precision; --weight) fixed[count++] = digitAt(weight);
  const char* first = fixed + 1;
  if (digitAt(-precision - 1) >= '5' && incrementDigits(fixed + 1, count - 1)) {
    fixed[0] = '1';
    first = fixed;
  }
  size_t total = static_cast<size_t>(fixed + count - first);
  size_t integerDigits = total - static_cast<size_t>(precision);
  std::memcpy(out + length, first, integerDigits);
  length += integerDigits;
  if (precision > 0) {
    out[length++] = '.';
    std::memcpy(out + length, first + integerDigits, static_cast<size_t>(precision));
    length += static_cast<size_t>(precision);
  }
  return length;
}

namespace {

void formatInto(Sink& out, std::string_view format, std::initializer_list<FormatArg> args) {
  const FormatArg* arg = args.begin();
  FormatPiece piece;
  for (size_t i = 0; i < format.size();) {
    i = readPiece(format, i, piece);
    using Kind = FormatPiece::Kind;
    if (piece.kind == Kind::Literal) {
      out.append(piece.literal);
      continue;
    }
    if (piece.kind == Kind::Percent) {
      out.append("%");
      continue;
    }
    if (piece.kind == Kind::Unfinished) badFormat(format, "unfinished conversion");
    if (piece.kind == Kind::Unknown) badFormat(format, "unknown conversion");
    if (arg == args.end()) badFormat(format, "missing argument");
    const FormatArg& value = *arg++;
    char body[kFixedMax];
    size_t length = 0;
    switch (piece.kind) {
      case Kind::Int16:
      case Kind::Int32:
        if (value.type != (piece.kind == Kind::Int32 ? FormatArg::Type::Int32 : FormatArg::Type::Int16))
          badFormat(format, "integer argument of the wrong width");
        length = formatInteger(body, value.integer);
        break;
      case Kind::Fixed:
        if (value.type != FormatArg::Type::Real) badFormat(format, "%f without a real argument");
        if (piece.precision > kMaxPrecision) badFormat(format, "too many decimals");
        length = formatFixed(body, value.real, piece.precision < 0 ? 6 : piece.precision);
        break;
      case Kind::Text:
        if (value.type != FormatArg::Type::Text) badFormat(format, "%s without a text argument");
        pad(out, value.text, piece.width, piece.left, false);
        continue;
      default: break;
    }
    pad(out, std::string_view(body, length), piece.width, piece.left, piece.zeros);
  }
  if (arg != args.end()) badFormat(format, "unused argument");
}

}  // namespace

void formatTo(std::string& out, std::string_view format, std::initializer_list<FormatArg> args) {
  Sink sink{nullptr, &out};
  formatInto(sink, format, args);
}

void print(OutputStream& stream, std::string_view format, std::initializer_list<FormatArg> args) {
  Sink sink{&stream, nullptr};
  stream.beginWrite();
  formatInto(sink, format, args);
  stream.endWrite();
}
