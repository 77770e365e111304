/*
 * Reads a checkpoint's records back in order, checking each one's CRC, then adds new ones after
 * the last whole record. Both halves share end_: next() moves it past each record that passes,
 * cutBack() truncates the file to it, and append() extends the file from it. Reading has to reach
 * End first, since cutBack(), and append() through it, refuse with EINVAL until then.
 */
#include "study/outputs/checkpoint.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>

#include "platform/write_all.h"

namespace study {

namespace {

constexpr size_t kFrameSize = 12;  // the length and the checksum

constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // The polynomial is bit-reversed, so bits leave at the low end: n = 128 shifts down to 1 in
    // seven steps, and the eighth gives 0xEDB88320.
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

std::string littleEndian(uint64_t value, size_t bytes) {
  std::string out;
  for (size_t i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}

// Each byte passes through unsigned char, as a negative char would sign-extend over the higher
// bytes.
uint64_t fromLittleEndian(std::string_view bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes.size(); ++i)
    value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return value;
}

}  // namespace

// Inverting on entry and exit lets calls chain: crc32(b, crc32(a)) is the checksum of a followed
// by b.
uint32_t crc32(std::string_view bytes, uint32_t crc) {
  crc = ~crc;
  for (char b : bytes) crc = kCrcTable[(crc ^ static_cast<unsigned char>(b)) & 0xff] ^ (crc >> 8);
  return ~crc;
}

std::string framedRecord(std::string_view payload) {
  std::string length = littleEndian(payload.size(), 8);
  uint32_t crc = crc32(payload, crc32(length));
  return length + littleEndian(crc, 4) + std::string(payload);
}

bool CheckpointFile::readAt(uint64_t offset, size_t length, std::string& bytes) {
  bytes.resize(length);
  for (size_t done = 0; done < length;) {
    ssize_t n = ::pread(fd_, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // the file shrank under us
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

CheckpointFile::Read CheckpointFile::next(std::string& payload) {
  if (ended_) return Read::End;
  auto end = [&](bool torn) {
    ended_ = true;
    torn_ = torn;
    return Read::End;
  };
  if (!started_) {
    started_ = true;
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Read::Failed;
    size_ = static_cast<uint64_t>(st.st_size);
    if (size_ == 0) return end(false);
    std::string start;
    if (!readAt(0, static_cast<size_t>(std::min<uint64_t>(size_, kCheckpointMagic.size())), start)) return Read::Failed;
    if (!kCheckpointMagic.starts_with(start)) return Read::NotACheckpoint;
    // A file holding only part of the magic is a torn first write: end_ stays 0, so cutBack()
    // empties it and append() writes the magic again.
    if (start.size() < kCheckpointMagic.size()) return end(true);
    end_ = kCheckpointMagic.size();
  }
  const uint64_t left = size_ - end_;
  if (left == 0) return end(false);
  std::string frame;
  if (left < kFrameSize) return end(true);
  if (!readAt(end_, kFrameSize, frame)) return Read::Failed;
  const std::string_view lengthBytes = std::string_view(frame).substr(0, 8);
  const uint64_t length = fromLittleEndian(lengthBytes);
  // Subtracting from left, rather than adding to length, keeps a huge length from overflowing, and
  // the test comes before payload is resized. With 50 bytes left, a payload may have at most 38.
  if (length > left - kFrameSize) return end(true);
  if (!readAt(end_ + kFrameSize, static_cast<size_t>(length), payload)) return Read::Failed;
  if (crc32(payload, crc32(lengthBytes)) != fromLittleEndian(std::string_view(frame).substr(8))) {
    if (length == left - kFrameSize) return end(true);
    // ended_ stays false here, so a damaged file can be neither cut back nor appended to.
    return Read::Damaged;
  }
  end_ += kFrameSize + length;
  ++records_;
  return Read::Record;
}

bool CheckpointFile::cutBack() {
  if (!ended_) {
    errno = EINVAL;
    return false;
  }
  if (size_ != end_) {
    if (::ftruncate(fd_, static_cast<off_t>(end_)) != 0) return false;
    size_ = end_;
  }
  return true;
}

bool CheckpointFile::append(std::string_view payload) {
  if (!cutBack()) return false;
  std::string bytes = (end_ == 0 ? std::string(kCheckpointMagic) : std::string()) + framedRecord(payload);
  // Whatever a failed write leaves goes before the next record.
  size_ = std::numeric_limits<uint64_t>::max();
  if (!writeAll(fd_, bytes) || ::fdatasync(fd_) != 0) return false;
  // end_ moves only once the data is synced; after a failure it still marks the last whole record.
  end_ += bytes.size();
  size_ = end_;
  ++records_;
  return true;
}

}  // namespace study
