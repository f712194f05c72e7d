// The files the program makes for itself beside a user's: game and instance locks, temporaries,
// recovery files, played copies. Every one is named, opened, checked and freed here, through the
// folder's descriptor, so that one rule holds for all of them: an open never waits (a pipe
// planted at the name), never follows a link where one must not be followed, takes a regular
// file only, and a name counts as free only when the system says there is nothing there.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_util.h"

namespace own_files {

// What stands at a name in a folder. kUnknown when the look itself failed (errno says why):
// such a name is never taken for free.
enum class NameUse { kFree, kTaken, kUnknown };
NameUse look_at(int dir_fd, const std::string& name);

// Opens `name` in the folder without following a link and without waiting: -1 with errno set
// when it cannot be, or when what is there is not a regular file (EISDIR for a folder, ENXIO for
// anything else). The descriptor returned blocks as usual.
int open_regular(int dir_fd, const std::string& name, int flags, mode_t mode = 0644);

// An exclusive lock, not waiting for it. kUnsupported where the file system takes no lock
// (ENOLCK and the like, errno set): a guard that cannot be had, not a reason to stop.
enum class Lock { kHeld, kHeldByAnother, kUnsupported };
Lock lock_exclusive(int fd);

// A number of a name, the same in every run (a hash): names of one short length derived from
// names of any length.
uint64_t name_number(std::string_view name);

// Whether the user may make files in the folder.
bool folder_writable(int dir_fd);

// The largest name the folder takes, in bytes.
std::size_t name_limit(int dir_fd);

// The tail of every temporary's name; the clean-up removes nothing else.
inline constexpr std::string_view kTemporaryTail = ".tmp";

// A new temporary of the program's form in the folder, locked where the file system takes locks
// (another copy's clean-up then leaves it alone). The descriptor, or -1 with errno set and
// nothing left behind.
int create_temporary(int dir_fd, std::string& name);

// The series stem + mark + ext, stem + mark + "2" + ext, ... up to 999, with the stem cut (at a
// character's start) where the whole would not fit in the folder. A Companion gives, for a
// candidate, another name that must be free with it (empty: none).
using Companion = std::function<std::string(const std::string& candidate)>;
inline constexpr int kSeriesLength = 999;
// The first n bytes of the name, never ending inside a UTF-8 sequence.
std::string_view cut_name(std::string_view name, std::size_t n);
// The n-th name of that series (from 1), cut to `limit` bytes; empty when even its tail would
// not fit.
std::string series_name(std::string_view stem, std::string_view mark, std::string_view ext, int n,
                        std::size_t limit);

// The file at a name the program derives itself (an NV-RAM, a note), opened with open(2) flags
// without waiting: a link is followed only when it is the user's own, never another user's (the
// kernel's rule for sticky folders, held in every folder). -1 with `refusal` set when something
// is there that may not be read, -1 with it empty when nothing is (a dangling link included).
int open_found(int dir_fd, const std::string& name, int flags, std::string& refusal);
// The same for a path, looked at through its folder.
int open_found(const std::filesystem::path& path, int flags, std::string& refusal);

// The n-th name of a series (from 1); empty when the series has no more.
using Namer = std::function<std::string(int n)>;
// What is written under a name, made for the name it is to take.
using Contents = std::function<std::string(const std::string& name)>;
// That series in the folder.
Namer series(std::string_view stem, std::string_view mark, std::string_view ext, int dir_fd);

// Writes a new file under the first free name of the series and gives that name: the bytes go to
// a temporary first, which then takes the name in one step only where nothing stands there (a
// rename or a hard link that refuses to replace), so that another copy of the program taking a
// name at the same instant never writes over this one: a name taken meanwhile moves on to the
// next. `also` names, for a candidate, a companion that must be free with it; with
// `also_contents` it is written and claimed the same way (taken meanwhile: the pair moves on).
// No file is more open than `most` (mode bits). Nothing, with `why` set, when nothing could be
// written or a look failed.
std::optional<std::string> write_new(int dir_fd, const Namer& names, const Contents& contents,
                                     std::string& why, const Companion& also = {},
                                     const Contents& also_contents = {}, mode_t most = 0777);

// Whether the name in the folder is a regular file (the link itself, never what it points at).
bool is_regular(int dir_fd, const std::string& name, struct stat* st = nullptr);

// Removes `name` when it still is the file `held` was taken of.
void remove_if_still(int dir_fd, const std::string& name, const struct stat& held);

// A claim on one version of a file in a folder (its device and inode), among copies of the
// program that may each replace that version at the same instant: the first to claim it has it,
// and it goes with its holder. Made in one step (O_EXCL) as a file of the temporaries' form, so
// that a claim a kill left is cleared with them.
class Claim {
 public:
  enum State { kHeld, kHeldByAnother, kUnavailable };
  Claim(int dir_fd, const struct stat& version);
  ~Claim();
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;
  State state() const { return state_; }
  // A claim on the version a kill left: the copy that reads that version clears it.
  static void clear(int dir_fd, const struct stat& version);

 private:
  int dir_fd_;
  std::string name_;
  struct stat made_ {};
  FileDescriptor fd_;
  State state_ = kUnavailable;
};

// An exclusive lock on a file of the program's own in a folder, made where it is missing. Only
// another holder means kHeldByAnother; anything else that keeps the lock from being had (a
// pipe, folder or link at the name, a file the user may not open, a disk without locks) is
// kUnguarded with why() set, and leaves nothing behind.
class OwnLock {
 public:
  enum State { kHeld, kHeldByAnother, kUnguarded };
  // `shared_name`: the name may be another user's lock (a shared folder), still a lock when it
  // can only be read. `remove_on_release`: the file goes with the lock.
  OwnLock(int dir_fd, std::string name, mode_t mode, bool shared_name, bool remove_on_release);
  ~OwnLock();
  OwnLock(const OwnLock&) = delete;
  OwnLock& operator=(const OwnLock&) = delete;

  State state() const { return state_; }
  // The system's reason for kUnguarded.
  const std::string& why() const { return why_; }
  // Lets go now: the file goes first where it is to go, so that a waiter never locks a file
  // that is about to vanish.
  void release();

 private:
  int dir_fd_;
  std::string name_;
  bool remove_;
  FileDescriptor fd_;
  State state_ = kUnguarded;
  std::string why_;
};

}  // namespace own_files
