// The study's outputs (--output, standard output, --runs, --report), which never destroy what
// they name and are delivered all or nothing.
//
// A regular file, or a name that does not exist yet, is written to an unnamed temporary file in
// its folder (O_TMPFILE; a short named one where the file system has none) and put in place only
// when every output is complete: linked under its name, or swapped with the file it replaces,
// whose mode (and owner, where permitted) it keeps, and which goes once every output is in place. Replacing makes a new file: other hard links
// to the old one keep the old content, the price of never leaving a half-written file. A symbolic
// link is followed and its final target treated so; the link stays. Anything else (a character
// device such as /dev/null, a FIFO, a socket) and standard output ("-") are written as the results
// are made, since they cannot be taken back; so is a regular file that is standard output under
// another name (/dev/stdout).
//
// A kept output (the checkpoint) is the exception: a regular file, read and appended in place,
// which stays whatever ends the program once the program says to keep it; before that, one that
// this program made goes again with the others.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "study/faults/faults.h"

namespace study {

// An output asked for: the option that names it, for messages, and its name. An empty name asks
// for nothing; "-" is standard output.
struct OutputName {
  std::string option;
  std::string name;
  bool kept = false;  // read and appended in place, never replaced
};

class OutputFiles {
 public:
  // `standardOutput` is the descriptor "-" writes to; -1 when it is closed.
  OutputFiles(std::vector<OutputName> names, int standardOutput, FaultHook faults = nullptr);
  ~OutputFiles() { discard(); }
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // Touching nothing: whether every output can be made (its folder writable, not a folder
  // itself, a file to replace one that rename may replace: rename_rules.h) and no two name the
  // same file, however spelt (character devices aside, which take
  // anything). On failure `error` says which and why.
  bool check(std::string& error);
  // After check or open failed: whether it was for two outputs that name one file, which the
  // command line asked for, rather than for a place that cannot take its output.
  bool sameFile() const { return sameFile_; }
  // Checks again, then opens every output: the temporary file of each file to be put in place,
  // the device, FIFO or standard output itself (a FIFO waits here for its reader).
  bool open(std::string& error);
  bool asked(size_t index) const { return targets_[index].kind != Kind::None; }
  // The descriptor of an output that is open; a kept one's is open for reading and appending.
  int descriptor(size_t index) const { return targets_[index].fd; }
  // From now on the kept output `index` stays, whatever ends the program.
  void keep(size_t index) { targets_[index].keep = true; }
  // Appends to output `index`, which must have been asked for.
  bool write(size_t index, std::string_view data, std::string& error);
  // Writes out every file and puts them all in place, or none of them: a file replaced is
  // swapped with its new content (RENAME_EXCHANGE), so that a later failure can swap it back.
  bool commit(std::string& error);
  // Closes everything and removes every temporary file. Safe to call again.
  void discard();

 private:
  enum class Kind { None, Replaced, Created, Direct, Kept };
  struct Target {
    OutputName name;
    Kind kind = Kind::None;
    std::string folder, leaf;  // of the final target, through any links
    unsigned long long device = 0, inode = 0;  // its identity, or its folder's when Created
    unsigned mode = 0, owner = 0, group = 0;   // Replaced: what the new file keeps
    bool characterDevice = false;
    bool standard = false;     // standard output, written through its descriptor
    int fd = -1, folderFd = -1;
    bool ownFd = false;        // false for standard output, which is not closed
    bool unnamed = false;      // O_TMPFILE: no name until it is put in place
    std::string temporary;     // the named temporary file in the folder, if any
    int slot = -1;             // its slot for the signal handler
    bool placed = false;       // Created and put in place during commit
    bool swapped = false;      // Replaced: the temporary name holds the old file during commit
    bool exists = false;       // Kept: the file is there before the program opens it
    bool made = false;         // Kept: made by this program, and not yet kept
    bool keep = false;         // Kept: stays whatever ends the program
  };

  bool checkOne(Target& t, std::string& error);
  bool checkStandard(Target& t, std::string& error);
  bool checkExisting(Target& t, const struct stat& st, std::string& error);
  bool checkReplaced(Target& t, const struct stat& st, std::string& error);
  bool checkUnmade(Target& t, std::string& error);  // after stat of the name failed, with its errno
  bool checkKept(Target& t, std::string& error);
  bool placeThroughLinks(Target& t, const char* what, std::string& error);
  bool openKept(Target& t, std::string& error);
  bool openOne(Target& t, std::string& error);
  bool openDirect(Target& t, std::string& error);
  bool openFolder(Target& t, const char* what, std::string& error);
  void openTemporary(Target& t, unsigned mode);
  void openNamedTemporary(Target& t, unsigned mode);
  bool keepOwnerAndMode(Target& t, const char* what, std::string& error);
  // commit's steps, run by eachOf; one that fails takes back what commit did so far (failCommit)
  bool eachOf(Kind kind, bool (OutputFiles::*step)(Target&, std::string&), std::string& error);
  bool failCommit(Target& t, const char* what, std::string& error);
  bool syncFile(Target& t, std::string& error);
  bool closeFile(Target& t, std::string& error);
  bool nameReplacement(Target& t, std::string& error);
  bool placeCreated(Target& t, std::string& error);
  bool placeReplaced(Target& t, std::string& error);
  bool nameTemporary(Target& t);  // links an unnamed temporary file under a short name
  void removeTemporary(Target& t);
  void undoCommit();  // takes back what a failed commit put in place
  std::string failure(const Target& t, const char* what) const;

  std::vector<Target> targets_;
  int standardOutput_;
  FaultHook faults_;
  bool sameFile_ = false;
};

}  // namespace study
