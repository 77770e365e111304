// Build-time tool: reads the UTF-8 texts file and writes a C++ header whose string literals hold
// the texts in the build's encoding, byte for byte. Escapes are resolved before the conversion,
// because a Shift_JIS trail byte can be 0x5C, the backslash.
//
// Usage: dravo_make_texts TEXTS_TXT OUTPUT_H ICONV_ENCODING

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iconv.h>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Text {
  std::string name;
  std::string bytes;  // already converted
};

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  std::cerr << where << ": " << what << "\n";
  std::exit(1);
}

std::string convert(const std::string& utf8, const std::string& encoding, const std::string& where) {
  if (encoding == "UTF-8") return utf8;
  iconv_t cd = iconv_open(encoding.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) fail(where, "iconv cannot convert to " + encoding);
  std::string in = utf8;
  std::string out(in.size() * 4 + 16, '\0');
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
    fail(where, "text has a character that " + encoding + " cannot hold");
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// Parses `name "text"`; the text's escapes are resolved here, in UTF-8.
Text parseLine(const std::string& line, const std::string& where) {
  size_t nameEnd = line.find_first_of(" \t");
  if (nameEnd == std::string::npos || nameEnd == 0) fail(where, "expected: name \"text\"");
  Text text;
  text.name = line.substr(0, nameEnd);
  for (char c : text.name)
    if (!std::isalnum(static_cast<unsigned char>(c))) fail(where, "bad name " + text.name);
  size_t open = line.find('"', nameEnd);
  if (open == std::string::npos) fail(where, "expected an opening quote");
  std::string utf8;
  size_t i = open + 1;
  for (;; ++i) {
    if (i >= line.size()) fail(where, "expected a closing quote");
    char c = line[i];
    if (c == '"') break;
    if (c != '\\') {
      utf8 += c;
      continue;
    }
    if (++i >= line.size()) fail(where, "escape at end of line");
    switch (line[i]) {
      case 'n': utf8 += "\r\n"; break;
      case 'a': utf8 += '\a'; break;
      case '\\': utf8 += '\\'; break;
      case '"': utf8 += '"'; break;
      default: fail(where, std::string("unknown escape \\") + line[i]);
    }
  }
  if (line.find_first_not_of(" \t", i + 1) != std::string::npos) fail(where, "text after the closing quote");
  text.bytes = utf8;
  return text;
}

// Octal escapes for everything but plain letters, digits and safe punctuation, so the header is
// ASCII whatever the encoding and no byte can merge with the next into a different escape.
std::string literal(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    bool plain = c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) fail("dravo_make_texts", "usage: dravo_make_texts TEXTS_TXT OUTPUT_H ICONV_ENCODING");
  const std::string source = argv[1];
  const std::string encoding = argv[3];
  std::ifstream in(source, std::ios::binary);
  if (!in) fail(source, "cannot open");
  std::vector<Text> texts;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::string where = source + ":" + std::to_string(number);
    Text text = parseLine(line, where);
    text.bytes = convert(text.bytes, encoding, where);
    texts.push_back(text);
  }
  std::ostringstream out;
  out << "// Generated from src/texts/texts.txt when the program is built; edit that file instead.\n"
      << "#pragma once\n#include <string_view>\n\nnamespace texts {\n\n"
      << "inline constexpr std::string_view encodingName{" << literal(encoding) << "};\n";
  for (const Text& text : texts)
    out << "inline constexpr std::string_view " << text.name << "{" << literal(text.bytes) << ", "
        << text.bytes.size() << "};\n";
  out << "\n}  // namespace texts\n";
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << out.str();
  if (!file.flush()) fail(argv[2], "cannot write");
  return 0;
}
