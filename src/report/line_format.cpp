#include "report/line_format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "report/format.h"
#include "report/output_stream.h"

namespace {

[[noreturn]] void badFormat(std::string_view format) {
  std::fprintf(stderr, "dravo: internal error: unsupported log format \"%.*s\"\n", static_cast<int>(format.size()),
               format.data());
  std::abort();
}

// The decimal digits of value, written to end backwards; returns their start.
char* digitsBackwards(char* end, uint64_t value) {
  while (value >= 100) {
    uint64_t pair = value % 100;
    value /= 100;
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * pair, 2);
  }
  if (value >= 10) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * value, 2);
  } else {
    *--end = static_cast<char>('0' + value);
  }
  return end;
}

char* padded(char* out, const char* body, size_t length, size_t width) {
  if (length < width) {
    std::memset(out, ' ', width - length);
    out += width - length;
  }
  if (length > 0) std::memcpy(out, body, length);  // an empty body may have no storage at all
  return out + length;
}

constexpr uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
constexpr int kMaxAveragePrecision = 6;
constexpr size_t kIntegerMax = 11;  // "-2147483648"

}  // namespace

size_t formatAverage(char* out, int32_t spinCount, int32_t jackpotCount, int precision) {
  if (spinCount < 0 || jackpotCount <= 0 || precision < 0 || precision > kMaxAveragePrecision)
    return formatFixed(out, static_cast<double>(spinCount) / static_cast<double>(jackpotCount), precision);
  // Twice the quotient in units of the last place: an odd whole number there is an exact tie,
  // where the double lies a little to one side and the general rule follows it. Away from ties
  // the double, and its 16 significant digits, are far too close to the quotient to cross a
  // rounding boundary, so rounding the exact quotient half up gives the same digits.
  uint64_t scaled = 2 * kPowersOfTen[precision] * static_cast<uint64_t>(spinCount);
  uint64_t j = static_cast<uint64_t>(jackpotCount);
  uint64_t twice = scaled / j;
  if (twice * j == scaled && (twice & 1) != 0)
    return formatFixed(out, static_cast<double>(spinCount) / static_cast<double>(jackpotCount), precision);
  uint64_t rounded = (twice + 1) / 2;
  char digits[32];
  char* end = digits + sizeof digits;
  char* start = end;
  if (precision > 0) {
    // The log's two decimals divide by a constant, which compiles to a multiply.
    uint64_t unit = precision == 2 ? 100 : kPowersOfTen[precision];
    uint64_t fraction = precision == 2 ? rounded % 100 : rounded % unit;
    rounded = precision == 2 ? rounded / 100 : rounded / unit;
    for (int i = 0; i < precision; ++i, fraction /= 10) *--start = static_cast<char>('0' + fraction % 10);
    *--start = '.';
  }
  start = digitsBackwards(start, rounded);
  size_t length = static_cast<size_t>(end - start);
  std::memcpy(out, start, length);
  return length;
}

LineFormat::LineFormat(std::string_view format) {
  auto add = [&](Piece piece) {
    if (count_ == kMaxPieces) badFormat(format);
    pieces_[count_++] = piece;
  };
  size_t i = 0;
  while (i < format.size()) {
    size_t percent = format.find('%', i);
    if (percent != i) {
      size_t end = percent == std::string_view::npos ? format.size() : percent;
      add({Piece::Kind::Literal, 0, 0, format.substr(i, end - i)});
      fixedBytes_ += end - i;
      i = end;
      continue;
    }
    ++i;
    int width = 0, precision = -1;
    for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i) width = width * 10 + (format[i] - '0');
    if (i < format.size() && format[i] == '.')
      for (precision = 0, ++i; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
        precision = precision * 10 + (format[i] - '0');
    bool isLong = i < format.size() && format[i] == 'l';
    if (isLong) ++i;
    if (i >= format.size() || width > 64 || precision > kMaxPrecision) badFormat(format);
    Piece piece{Piece::Kind::Literal, static_cast<uint8_t>(width), 0, {}};
    char conversion = format[i++];
    if (conversion == 's' && !isLong && precision < 0) {
      piece.kind = Piece::Kind::Text;
    } else if (conversion == 'd' && isLong && precision < 0) {
      piece.kind = Piece::Kind::Long;
      fixedBytes_ += static_cast<size_t>(width) + kIntegerMax;
    } else if (conversion == 'f' && !isLong) {
      piece.kind = Piece::Kind::Fixed;
      piece.precision = static_cast<uint8_t>(precision < 0 ? 6 : precision);
      fixedBytes_ += static_cast<size_t>(width) + kFixedMax;
    } else {
      badFormat(format);
    }
    add(piece);
  }
}

size_t LineFormat::maxBytes(std::initializer_list<LineArg> args) const {
  size_t bytes = fixedBytes_;
  for (const LineArg& arg : args) bytes += arg.text.size() + 64;  // a %s is padded to at most 64
  return bytes;
}

char* LineFormat::writeTo(char* out, std::initializer_list<LineArg> args) const {
  const LineArg* arg = args.begin();
  for (int p = 0; p < count_; ++p) {
    const Piece& piece = pieces_[p];
    if (piece.kind == Piece::Kind::Literal) {
      std::memcpy(out, piece.literal.data(), piece.literal.size());
      out += piece.literal.size();
      continue;
    }
    if (arg == args.end()) std::abort();  // the caller's fault: too few arguments
    const LineArg& value = *arg++;
    switch (piece.kind) {
      case Piece::Kind::Text:
        if (value.type != LineArg::Type::Text) std::abort();
        out = padded(out, value.text.data(), value.text.size(), piece.width);
        break;
      case Piece::Kind::Long: {
        if (value.type != LineArg::Type::Long) std::abort();
        out = putIntegerSlow(out, value.value, piece.width);
        break;
      }
      case Piece::Kind::Fixed: {
        if (value.type != LineArg::Type::Average) std::abort();
        char body[kFixedMax];
        size_t length = formatAverage(body, value.value, value.divisor, piece.precision);
        out = padded(out, body, length, piece.width);
        break;
      }
      case Piece::Kind::Literal: break;
    }
  }
  return out;
}

bool LineFormat::toShortForm(std::string_view signature, ShortForm& form) const {
  form = ShortForm{};
  size_t next = 0;  // the next letter of the signature
  for (int p = 0; p < count_; ++p) {
    const Piece& piece = pieces_[p];
    if (piece.kind == Piece::Kind::Literal) {
      // Runs of literal text are never split, so each one fills its slot alone.
      if (!ShortText::fits(piece.literal)) return false;
      form.literals[form.conversions].assign(piece.literal);
      continue;
    }
    if (next == signature.size() || form.conversions == ShortForm::kMaxConversions || piece.width > kShortWidthMax)
      return false;
    char letter = signature[next++];
    // A text is copied as it is, so it may not be padded.
    bool matches = (letter == 's' && piece.kind == Piece::Kind::Text && piece.width == 0) ||
                   (letter == 'l' && piece.kind == Piece::Kind::Long) ||
                   (letter == 'f' && piece.kind == Piece::Kind::Fixed && piece.precision == 2);
    if (!matches) return false;
    form.widths[form.conversions++] = piece.width;
  }
  return next == signature.size();
}

char* putIntegerSlow(char* out, int32_t value, unsigned width) {
  char digits[kIntegerMax];
  char* end = digits + sizeof digits;
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char* start = digitsBackwards(end, magnitude);
  if (value < 0) *--start = '-';
  return padded(out, start, static_cast<size_t>(end - start), width);
}

char* putAverageSlow(char* out, int32_t spinCount, int32_t jackpotCount, unsigned width) {
  char body[kFixedMax];
  size_t length = formatAverage(body, spinCount, jackpotCount, 2);
  return padded(out, body, length, width);
}

void LineFormat::write(OutputStream& stream, std::initializer_list<LineArg> args) const {
  stream.beginWrite();
  char* start = stream.reserve(maxBytes(args));
  stream.commit(writeTo(start, args));
  stream.endWrite();
}
