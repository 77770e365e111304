// dravo-study with --checkpoint, as a whole: a map interrupted after each of its studies and
// resumed on other threads writes the bytes of one uninterrupted run (the JSON's speed aside) and
// leaves the checkpoint that run leaves; a torn last record is dropped; a complete checkpoint
// plays nothing again; and a checkpoint of another study, no checkpoint, or a damaged one is
// refused and left as it was.
#include "study/program/checkpoint_keeper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <nlohmann/json.hpp>

#include "study/outputs/checkpoint.h"
#include "study_process.h"
#include "test_support.h"

namespace {

using study_test::readFile;
using study_test::runStudy;
using Args = std::vector<std::string>;

// The test's interruption: a signal after the `interruptAt`-th study is kept, once.
std::atomic<int> studiesKept{0};
int interruptAt = 0;
bool interruptAfterStudy(study::FaultPoint point) {
  return point == study::FaultPoint::InterruptAfterStudy && ++studiesKept == interruptAt;
}
// No memory for any run: a study that plays anything fails.
bool noMemoryForRuns(study::FaultPoint point) { return point == study::FaultPoint::RunMemory; }

Args with(Args args, const Args& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

const Args kOutputs = {"--format", "json", "--output", "out.json", "--runs", "runs.csv", "--report", "report.html",
                       "--progress", "never"};

// The outputs of a run in `dir`, the JSON without its speed.
std::string outputsIn(const TempDir& dir) {
  auto json = nlohmann::ordered_json::parse(dir.file("out.json"));
  json.erase("speed");
  return json.dump(1) + "\n--runs\n" + dir.file("runs.csv") + "\n--report\n" + dir.file("report.html");
}

// The records of a checkpoint, its header first.
uint64_t recordsIn(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_APPEND);
  study::CheckpointFile file(fd);
  std::string payload;
  while (file.next(payload) == study::CheckpointFile::Read::Record) {
  }
  ::close(fd);
  return file.records();
}

void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A map and what one uninterrupted run of it leaves: its outputs and its checkpoint.
struct Map {
  const char* name;
  Args study;
  int studies;
  std::string outputs = "", checkpoint = "";
};

// Two maps, one of each way of playing: runs of spins study by study, with a night's balance, and
// whole periods in batches. One thread: a batch is two periods, so that an interruption may come
// within one.
std::vector<Map> uninterruptedMaps() {
  std::vector<Map> maps = {
      {"runs of spins",
       {"--odds", "20,391", "--factor", "3,7", "--seeds", "0-99", "--spins", "3000", "--balls", "300:200", "--rotation",
        "18.5", "--threads", "1"},
       4},
      {"whole periods", {"--period", "--odds", "900-902", "--factor", "5", "--threads", "1"}, 3}};
  for (Map& map : maps) {
    TempDir plain, kept;
    EXPECT_EQ(runStudy(with(map.study, kOutputs), plain.path()).status, 0);
    map.outputs = outputsIn(plain);
    EXPECT_EQ(runStudy(with(map.study, with(kOutputs, {"--checkpoint", "ck"})), kept.path()).status, 0);
    EXPECT_EQ(outputsIn(kept), map.outputs) << "a checkpoint changes no output";
    map.checkpoint = kept.file("ck");
  }
  return maps;
}

TEST(CheckpointKeeper, AMapInterruptedAnywhereAndResumedWritesTheUninterruptedBytes) {
  for (const Map& map : uninterruptedMaps()) {
    for (int at = 1; at < map.studies; ++at) {
      SCOPED_TRACE(std::string(map.name) + ", interrupted after study " + std::to_string(at));
      TempDir dir;
      interruptAt = at;
      ProgramResult interrupted =
          runStudy(with(map.study, with(kOutputs, {"--checkpoint", "ck"})), dir.path(), "", interruptAfterStudy);
      EXPECT_EQ(interrupted.status, 128 + SIGINT);
      EXPECT_EQ(interrupted.err, "dravo-study: interrupted\n");
      EXPECT_FALSE(dir.exists("out.json"));
      EXPECT_GE(recordsIn(dir.path() + "/ck"), static_cast<uint64_t>(at + 1));
      // Other threads, other output names: the same bytes.
      Args resumed = with(map.study, {"--threads", "3", "--checkpoint", "./ck"});
      ProgramResult result = runStudy(with(resumed, kOutputs), dir.path());
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(outputsIn(dir), map.outputs);
      EXPECT_TRUE(dir.file("ck") == map.checkpoint) << "the checkpoint differs from the uninterrupted run's";
    }
    // Complete, it delivers everything again and plays nothing.
    TempDir dir;
    writeFile(dir.path() + "/ck", map.checkpoint);
    ProgramResult again =
        runStudy(with(map.study, with(kOutputs, {"--checkpoint", "ck"})), dir.path(), "", noMemoryForRuns);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(outputsIn(dir), map.outputs);
    EXPECT_TRUE(dir.file("ck") == map.checkpoint) << "the checkpoint differs from the uninterrupted run's";
  }
}

TEST(CheckpointKeeper, ATornLastRecordIsDroppedAndPlayedAgain) {
  const Map map = uninterruptedMaps().front();
  std::string flipped = map.checkpoint;
  flipped.back() ^= 1;
  for (const std::string& torn : {map.checkpoint.substr(0, map.checkpoint.size() - 7), flipped,
                                  map.checkpoint + std::string("\x05\0\0", 3)}) {
    TempDir dir;
    writeFile(dir.path() + "/ck", torn);
    ProgramResult result = runStudy(with(map.study, with(kOutputs, {"--checkpoint", "ck"})), dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(outputsIn(dir), map.outputs);
    EXPECT_TRUE(dir.file("ck") == map.checkpoint) << "the checkpoint differs from the uninterrupted run's";
  }
}

// Where the `index`-th record of a checkpoint begins, its header the 0th.
size_t recordStart(const std::string& checkpoint, int index) {
  size_t at = study::kCheckpointMagic.size();
  for (int i = 0; i < index; ++i) {
    uint64_t length = 0;
    for (int byte = 7; byte >= 0; --byte) length = length << 8 | static_cast<unsigned char>(checkpoint[at + byte]);
    at += 12 + length;
  }
  return at;
}

// Refused before anything is written (bad input), or, for damage past the header, found as the
// studies kept are delivered (status 1); the checkpoint is left as it was either way.
TEST(CheckpointKeeper, ACheckpointOfAnotherStudyOrDamagedIsRefusedAndKept) {
  const Args study = {"--odds", "20", "--factor", "3,4", "--seeds", "0-9", "--spins", "1000", "--progress", "never",
                      "--format", "json", "--checkpoint", "ck"};
  TempDir made;
  ASSERT_EQ(runStudy(study, made.path()).status, 0);
  const std::string checkpoint = made.file("ck");
  auto damagedAt = [&](size_t at) {
    std::string damaged = checkpoint;
    damaged[at] ^= 1;
    return damaged;
  };
  const size_t header = recordStart(checkpoint, 0), first = recordStart(checkpoint, 1);
  const struct {
    Args change;
    std::string file, message;
    int status = 2;
  } cases[] = {
      {{"--seeds", "0-8"}, checkpoint, "checkpoint 'ck' was made by another study: other seeds"},
      {{"--odds", "20,21", "--spins", "1001"}, checkpoint,
       "checkpoint 'ck' was made by another study: other settings and another run length"},
      {{"--generator", "ideal", "--balls", "300", "--rotation", "18"}, checkpoint,
       "checkpoint 'ck' was made by another study: another generator and another night's balance"},
      {{"--runs", "runs.csv"}, checkpoint,
       "checkpoint 'ck' keeps no runs' figures for --runs: it was begun without --runs"},
      {{}, "odds,factor\n20,3\n", "'ck' is not a checkpoint"},
      {{}, damagedAt(header + 20), "checkpoint 'ck' is damaged at byte " + std::to_string(header)},
      {{}, damagedAt(first + 20), "checkpoint 'ck' is damaged at byte " + std::to_string(first), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    writeFile(dir.path() + "/ck", c.file);
    ProgramResult result = runStudy(with(study, c.change), dir.path());
    EXPECT_EQ(result.status, c.status);
    // Bad input writes nothing; damage found as standard output takes the studies kept leaves what
    // it had, as any failure does.
    if (c.status == 2) {
      EXPECT_EQ(result.out, "") << "the JSON's opening was written";
    }
    const std::string tryHelp = c.status == 2 ? "Try 'dravo-study --help' for more information.\n" : "";
    EXPECT_EQ(result.err, "dravo-study: " + c.message + "\n" + tryHelp);
    EXPECT_TRUE(dir.file("ck") == c.file);
    EXPECT_FALSE(dir.exists("runs.csv"));
  }
}

}  // namespace
