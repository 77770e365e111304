// The checkpoint file of --checkpoint: records appended one at a time and never rewritten, so
// that whatever ends the program, every record it finished is there to be read again.
//
// The file begins with kCheckpointMagic; then each record is its payload's length (8 bytes,
// little-endian), a CRC-32 of that length and the payload (4 bytes, little-endian), and the
// payload. A record that a crash or a kill cut short is the file's last, and is dropped: the
// file is cut back to the records before it once they have been read. A bad record with
// more after it is damage, not a torn end, and is reported, as is a file that is no checkpoint
// at all; neither is ever cut back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace study {

inline constexpr std::string_view kCheckpointMagic = "dravo-study checkpoint\n";

// The CRC-32 of IEEE 802.3 (that of zlib and gzip), continued from `crc`.
uint32_t crc32(std::string_view bytes, uint32_t crc = 0);

// A record as the file holds it: its frame and its payload.
std::string framedRecord(std::string_view payload);

class CheckpointFile {
 public:
  // `fd` is open for reading and appending (O_RDWR | O_APPEND); it stays the caller's.
  explicit CheckpointFile(int fd) : fd_(fd) {}

  enum class Read {
    Record,          // `payload` is the next record
    End,             // no record is left; torn() says whether a torn one was found
    NotACheckpoint,  // the file does not begin as a checkpoint does
    Damaged,         // a record fails its check and is not the last: at offset()
    Failed,          // reading failed, with errno
  };
  // The records in order, from the first.
  Read next(std::string& payload);
  bool torn() const { return torn_; }
  // Where the record that next() refused begins, or the end of the records read.
  uint64_t offset() const { return end_; }
  uint64_t records() const { return records_; }

  // Once every record has been read (next() gave End): cuts the file back to them, dropping a
  // torn last record. False, with errno, when it cannot.
  bool cutBack();
  // Appends a record once every record has been read: the file cut back first, the magic before
  // the first record, and on disk (fdatasync) when it returns. False, with errno, when a write
  // fails; a torn record may then be left, for the next reading to drop.
  bool append(std::string_view payload);

 private:
  bool readAt(uint64_t offset, size_t length, std::string& bytes);

  int fd_;
  uint64_t end_ = 0;   // the end of the magic and of the whole records read
  uint64_t size_ = 0;  // the file's, when reading began
  uint64_t records_ = 0;
  bool started_ = false, ended_ = false, torn_ = false;
};

}  // namespace study
