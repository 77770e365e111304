/*
 * Converts texts between UTF-8 and the build's encoding, composes the messages the tests expect,
 * and runs the built program in a child process. For a run, the child redirects its descriptors
 * and applies its limits before it becomes the program, while the parent drains both pipes and
 * only then collects the status. Expected texts are written with plain "\n" and get their CR LF in
 * encoded(); decoded() goes the other way.
 */
#include "test_support.h"

#include "child_process.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <sys/resource.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string convert(const std::string& in, const char* to, const char* from) {
  if (std::string(to) == from) return in;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  std::string source = in;
  // Four bytes of room for each input byte, and 16 to spare; running out of room makes iconv fail,
  // which throws below.
  std::string out(source.size() * 4 + 16, '\0');
  char* inPtr = source.data();
  size_t inLeft = source.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  // Closed before the result is checked, so that the throw does not leak the descriptor.
  iconv_close(cd);
  if (result == static_cast<size_t>(-1)) throw std::runtime_error("text cannot be converted");
  out.resize(out.size() - outLeft);
  return out;
}

// Reads both pipes to their ends together, so that neither side can block on a full pipe.
void readBoth(int outFd, std::string& out, int errFd, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    // An interrupted poll is simply tried again.
    if (::poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not only POLLIN: a writer that has gone may raise just POLLHUP,
      // and the read then reports the end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        // poll passes over negative descriptors, so a finished pipe no longer wakes the loop. A
        // read error counts as the end too.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

std::string encoded(const std::string& utf8) {
  std::string withCrLf;
  for (char c : utf8) {
    if (c == '\n') withCrLf += '\r';
    withCrLf += c;
  }
  return convert(withCrLf, DRAVO_ICONV_NAME, "UTF-8");
}

std::string decoded(const std::string& bytes) {
  std::string text;
  try {
    text = convert(bytes, "UTF-8", DRAVO_ICONV_NAME);
  } catch (const std::exception&) {
    // Bytes that are not valid in the build's encoding are shown as they are, so a failure message
    // can still be made.
    text = bytes;
  }
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

TempDir::TempDir() {
  // A writable array, because mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/dravo-test-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code is used so that a failed removal does not throw out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

bool TempDir::exists(const std::string& name) const { return std::filesystem::exists(path_ + "/" + name); }

ProgramResult runDravo(const std::vector<std::string>& args, const std::string& directory,
                       const std::string& stdoutPath, int openFileLimit, const std::vector<int>& closedFds) {
  int outPipe[2], errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = startChild([&] {
    // Status 126 marks a failed set-up step in the child, apart from the 127 of a program that
    // cannot be executed.
    if (::chdir(directory.c_str()) != 0) return 126;
    if (stdoutPath.empty()) {
      ::dup2(outPipe[1], 1);
    } else {
      int fd = ::open(stdoutPath.c_str(), O_WRONLY);
      if (fd < 0) return 126;
      ::dup2(fd, 1);
    }
    ::dup2(errPipe[1], 2);
    // The child's spare pipe ends must go, or the program would hold them open. Numbers up to 2
    // are spared: a pipe may have been given one if the parent had a standard descriptor closed.
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
      if (fd > 2) ::close(fd);
    if (openFileLimit > 0) {
      // Lowering the limit does not close what is already open, so inherited descriptors up to
      // 1023 are closed first.
      for (int fd = 3; fd < 1024; ++fd) ::close(fd);
      rlimit limit{static_cast<rlim_t>(openFileLimit), static_cast<rlim_t>(openFileLimit)};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 126;
    }
    // Last, since the redirections above would open these descriptors again.
    for (int fd : closedFds) ::close(fd);
    return execProgram(DRAVO_BINARY, args);
  });
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  ProgramResult result;
  // Read before waiting: a child that fills a pipe would otherwise block and never end. The parent
  // has closed its own write ends by now, without which the reads would never see the end.
  readBoth(outPipe[0], result.out, errPipe[0], result.err);
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  result.status = waitForChild(pid);
  return result;
}

std::vector<std::string> splitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "a\r\nb" gives "a" and "b", "a\r\n" only "a", and empty input no lines; a lone "\n" does not
  // split.
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

std::string bannerText(bool colour) {
  if (!colour)
    return "ＯＲＢＥＬＡ【ゾルテア】番外編３：ＣＲバルミオン\n"
           "ｄｒａｖｏ：確率変動機能付きデジパチのシミュレーター\n\n";
  return "\x1b[46mＯＲＢＥＬＡ\x1b[32m【ゾルテア】\x1b[34m番外編３：ＣＲバルミオン\n"
         "\x1b[36mｄｒａｖｏ：確率変動機能付きデジパチのシミュレーター\x1b[0m\n\n";
}

std::string settingsText(int denominator, int multiplier, bool colour) {
  std::string odds = std::to_string(denominator), factor = std::to_string(multiplier);
  if (!colour) return "設定確率＝1/" + odds + "  確率変動時ＵＰ倍率＝" + factor + "\n\n";
  return "\x1b[33m設定確率＝\x1b[43m1/" + odds + "\x1b[33m  確率変動時ＵＰ倍率＝\x1b[43m" + factor +
         "\x1b[0m\n\n";
}

std::string closingText(bool colour) {
  return colour ? "\n\a\x1b[36m終了しました.\x1b[0m\n" : "\n\a終了しました.\n";
}

RunSettings settingsFor(int16_t denominator, int16_t multiplier, int32_t spinLimit, int32_t jackpotLimit) {
  RunSettings settings;
  settings.denominator = denominator;
  settings.multiplier = multiplier;
  settings.drawLimit = drawLimitOf(denominator);
  settings.spinLimit = spinLimit;
  settings.jackpotLimit = jackpotLimit;
  return settings;
}
