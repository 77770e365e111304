// The checkpoint file: records read back in the order appended; a torn last record, cut anywhere,
// cut back and written over by the next; damage before the end, or a file that is no checkpoint,
// reported and never cut back.
#include "study/outputs/checkpoint.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "study_process.h"

namespace {

using study::CheckpointFile;
using Read = CheckpointFile::Read;

// Gives each test an empty file of its own, reached by path: every helper opens and closes its own
// descriptor, so what one step leaves on disk is all the next one sees.
class CheckpointFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/checkpoint-test-XXXXXX";
    int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::close(fd);
    path_ = pattern;
  }
  void TearDown() override { ::unlink(path_.c_str()); }

  void write(const std::string& bytes) {
    // No O_CREAT: the file is there from SetUp, and O_TRUNC drops what an earlier step left.
    int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }
  std::string content() const { return study_test::readFile(path_); }

  // Reads every record, then appends `more`; the records read and how the reading ended.
  struct Reading {
    std::vector<std::string> records;
    Read ended = Read::End;
    bool torn = false;
    uint64_t offset = 0;
  };
  // The order matters: reading has to reach its end before anything can be cut or appended, and
  // the torn flag and offset are taken before cutBack can change the file.
  Reading readThenAppend(const std::vector<std::string>& more = {}) {
    Reading reading;
    int fd = ::open(path_.c_str(), O_RDWR | O_APPEND);
    CheckpointFile file(fd);
    std::string payload;
    while ((reading.ended = file.next(payload)) == Read::Record) reading.records.push_back(payload);
    reading.torn = file.torn();
    reading.offset = file.offset();
    // A torn tail also ends as Read::End, so cutBack succeeds there; it must refuse after Damaged
    // or NotACheckpoint.
    EXPECT_EQ(file.cutBack(), reading.ended == Read::End);
    for (const std::string& record : more) EXPECT_TRUE(file.append(record));
    ::close(fd);
    return reading;
  }

  std::string path_;
};

// The second record holds a zero byte and needs its length of 9 spelt out, or the string would
// stop before it; the third is empty, which is still a record and not the end.
const std::vector<std::string> kRecords = {"first", std::string("\0\xff second", 9), ""};

// The bytes a file of these records must have: the magic once, then each record in its frame.
std::string whole(const std::vector<std::string>& records) {
  std::string bytes(study::kCheckpointMagic);
  for (const std::string& record : records) bytes += study::framedRecord(record);
  return bytes;
}

TEST(Checkpoint, Crc32IsZlibs) {
  // The standard check value of CRC-32; the second line gets it again in two pieces, passing the
  // first piece's checksum on to the next call.
  EXPECT_EQ(study::crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(study::crc32("56789", study::crc32("1234")), 0xCBF43926u);
}

TEST_F(CheckpointFileTest, RecordsReadBackInTheOrderAppended) {
  // An empty file is a valid start: no records and nothing torn. The first append must write the
  // magic too, and the next opening must not repeat it.
  Reading empty = readThenAppend({kRecords[0]});
  EXPECT_TRUE(empty.records.empty());
  EXPECT_FALSE(empty.torn);
  readThenAppend({kRecords[1], kRecords[2]});
  EXPECT_EQ(content(), whole(kRecords));
  Reading all = readThenAppend();
  EXPECT_EQ(all.ended, Read::End);
  EXPECT_FALSE(all.torn);
  EXPECT_EQ(all.records, kRecords);
}

TEST_F(CheckpointFileTest, ATornLastRecordIsDroppedAndWrittenOver) {
  const std::string done = whole({kRecords[0], kRecords[1]});
  std::string last = study::framedRecord("third");
  std::string flipped = last;
  flipped.back() ^= 1;  // all there, but its checksum fails
  std::vector<std::string> tails{flipped};
  // Every proper prefix of the record, from one byte to all but the last; length 0 is left out
  // because that file is not torn.
  for (size_t length = 1; length < last.size(); ++length) tails.push_back(last.substr(0, length));
  for (const std::string& tail : tails) {
    SCOPED_TRACE("a tail of " + std::to_string(tail.size()) + " bytes");
    write(done + tail);
    Reading reading = readThenAppend();
    EXPECT_EQ(reading.records, (std::vector<std::string>{kRecords[0], kRecords[1]}));
    EXPECT_TRUE(reading.torn);
    EXPECT_EQ(content(), done);
    // The reading above has already cut the tail off, so it is put back to test cutting and
    // appending in one opening.
    write(done + tail);
    readThenAppend({"fourth"});
    EXPECT_EQ(content(), whole({kRecords[0], kRecords[1], "fourth"}));
  }
  // The magic itself cut short: no record yet.
  write(std::string(study::kCheckpointMagic.substr(0, 5)));
  // The cut goes back to the very start, so the append has to write the magic afresh, not continue
  // after five bytes of it.
  Reading start = readThenAppend({"first"});
  EXPECT_TRUE(start.torn);
  EXPECT_EQ(content(), whole({"first"}));
}

TEST_F(CheckpointFileTest, DamageBeforeTheEndAndOtherFilesAreReportedAndKept) {
  std::string damaged = whole(kRecords);
  // Where the second record's frame starts. One more record follows it, so a failed checksum here
  // cannot pass for a torn tail, and the reported offset must be this one.
  const size_t second = study::kCheckpointMagic.size() + study::framedRecord(kRecords[0]).size();
  damaged[second + 13] ^= 0x20;  // in the second record's payload
  const struct {
    std::string bytes;
    Read ended;
    size_t records;
    uint64_t offset;
  } cases[] = {{damaged, Read::Damaged, 1, second},
               {"odds,factor\n391,7\n", Read::NotACheckpoint, 0, 0},
               {"dravo!", Read::NotACheckpoint, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 5));
    write(c.bytes);
    // Nothing is appended here, but the helper still tries cutBack, which must fail and leave the
    // bytes alone.
    Reading reading = readThenAppend();
    EXPECT_EQ(reading.ended, c.ended);
    EXPECT_EQ(reading.records.size(), c.records);
    EXPECT_EQ(reading.offset, c.offset);
    EXPECT_EQ(content(), c.bytes);
    // A fresh CheckpointFile that has read nothing: append must refuse until next() has found the
    // end, whatever the file holds.
    int fd = ::open(path_.c_str(), O_RDWR | O_APPEND);
    CheckpointFile file(fd);
    EXPECT_FALSE(file.append("more")) << "appended before the reading ended";
    ::close(fd);
    EXPECT_EQ(content(), c.bytes);
  }
}

}  // namespace
