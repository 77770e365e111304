// printf-style formatting of the program's texts with the widths of a 16-bit machine: %d takes a
// 16-bit signed argument, %ld a 32-bit one, %f a double, %s text. Field widths pad and never cut.
// This is the general formatter: every text can be written with it, and the log's fast writer is
// tested against it.
// Fixed-point figures are rounded to 16 significant digits first, then half up at the last place.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

class OutputStream;

struct FormatArg {
  enum class Type : uint8_t { Text, Int16, Int32, Real };
  FormatArg(std::string_view text) : type(Type::Text), text(text) {}
  FormatArg(const char* text) : type(Type::Text), text(text) {}
  FormatArg(int16_t value) : type(Type::Int16), integer(value) {}
  FormatArg(int32_t value) : type(Type::Int32), integer(value) {}
  FormatArg(double value) : type(Type::Real), real(value) {}

  Type type;
  std::string_view text;
  int32_t integer = 0;
  double real = 0;
};

// Appends the formatted text to *out. A conversion whose argument has the wrong type, or a
// missing argument, is a fault in the program's texts and aborts.
void formatTo(std::string& out, std::string_view format, std::initializer_list<FormatArg> args);

// One formatted write on a stream.
void print(OutputStream& stream, std::string_view format, std::initializer_list<FormatArg> args = {});

// The digits of a fixed-point figure with `precision` decimals, sign included, without padding.
// precision is at most kMaxPrecision; writes at most kFixedMax bytes to out and returns how many.
inline constexpr int kMaxPrecision = 20;
inline constexpr size_t kFixedMax = 1 + 309 + 1 + kMaxPrecision + 8;
size_t formatFixed(char* out, double value, int precision);

// Writes the decimal digits of value, with a minus sign when negative; returns how many bytes.
size_t formatInteger(char* out, int32_t value);
