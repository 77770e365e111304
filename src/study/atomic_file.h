// A result file that appears complete or not at all: written to a temporary file in the same
// folder, then renamed into place. Until then, and when discarded, no file is left behind.
#pragma once

#include <string>
#include <string_view>

namespace study {

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile() { discard(); }

  // Creates the temporary file beside `path`. On failure `error` names the file and the reason.
  bool open(const std::string& path, std::string& error);
  bool write(std::string_view data, std::string& error);
  // Writes out, closes and renames the temporary file to the path.
  bool commit(std::string& error);
  // Removes the temporary file, if any. Safe to call again.
  void discard();

  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  std::string failure(const char* what) const;
  std::string path_;
  std::string temporary_;
  int fd_ = -1;
};

}  // namespace study
