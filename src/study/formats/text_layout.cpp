#include "study/formats/text_layout.h"

namespace study {

std::string filled(const std::vector<std::string>& sentences, size_t width, const std::string& indent) {
  std::string out, line;
  auto flush = [&] {
    if (!line.empty()) out += indent + line + "\n";
    line.clear();
  };
  for (const std::string& sentence : sentences) {
    size_t at = 0;
    while (at < sentence.size()) {
      size_t end = sentence.find(' ', at);
      if (end == std::string::npos) end = sentence.size();
      std::string word = sentence.substr(at, end - at);
      if (!line.empty() && indent.size() + line.size() + 1 + word.size() > width) flush();
      line += (line.empty() ? "" : " ") + word;
      at = end + 1;
    }
  }
  flush();
  return out;
}

namespace {

// Where a line longer than `width` is broken: after the last separator that leaves at most
// `width` columns, else at the last blank that does, else at the first blank past a word too
// long for the width; npos when there is no blank past the indent.
size_t breakOf(const std::string& line, size_t width, size_t indent) {
  size_t best = std::string::npos;
  for (const char* separator : {", ", "; ", ": "}) {
    size_t at = line.rfind(separator, width - 1);
    if (at != std::string::npos && at > indent && (best == std::string::npos || at + 1 > best)) best = at + 1;
  }
  if (best != std::string::npos) return best;
  size_t blank = line.rfind(' ', width);
  if (blank != std::string::npos && blank > indent) return blank;
  return line.find(' ', indent + 1);
}

}  // namespace

std::string withinColumns(const std::string& text, size_t width) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    const size_t indent = line.find_first_not_of(' ') == std::string::npos ? 0 : line.find_first_not_of(' ');
    const std::string more(indent + 2, ' ');
    for (size_t cut, lead = indent; line.size() > width && (cut = breakOf(line, width, lead)) != std::string::npos;
         lead = more.size()) {
      out += line.substr(0, cut) + "\n";
      size_t rest = line.find_first_not_of(' ', cut);
      line = more + (rest == std::string::npos ? "" : line.substr(rest));
    }
    out += line;
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace study
