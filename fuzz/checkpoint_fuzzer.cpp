// A checkpoint's bytes from the fuzzer: read as one study's record, and as a whole checkpoint file.
//
// A record is accepted only as resultRecord writes it, so one read back must write the same bytes
// again; the file's reader must take any file without reading past it, and end on something.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "study/formats/result_record.h"
#include "study/outputs/checkpoint.h"

namespace {

void checkRecord(std::string_view bytes) {
  std::optional<study::RecordedStudy> study = study::readResultRecord(bytes);
  if (study && study::resultRecord(study->result, study->runs ? &*study->runs : nullptr) != bytes) __builtin_trap();
}

void checkFile(std::string_view bytes) {
  int fd = ::memfd_create("checkpoint", 0);
  if (fd < 0) return;
  if (::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
    study::CheckpointFile file(fd);
    std::string payload;
    uint64_t records = 0;
    while (file.next(payload) == study::CheckpointFile::Read::Record) {
      checkRecord(payload);
      if (++records != file.records() || file.offset() > bytes.size()) __builtin_trap();
    }
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkRecord(bytes);
  checkFile(bytes);
  return 0;
}
