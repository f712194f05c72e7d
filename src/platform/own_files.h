// The files the program makes for itself beside a user's: game and instance locks, temporaries,
// recovery files, played copies. Every one is named, opened, checked and freed here, through the
// folder's descriptor, so that one rule holds for all of them: an open never waits (a pipe
// planted at the name), never follows a link where one must not be followed, takes a regular
// file only, and a name counts as free only when the system says there is nothing there.
#pragma once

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

// The first free name of the series stem + mark + ext, stem + mark + "2" + ext, ... up to 999, with
// the stem cut (at a character's start) where the whole would not fit in the folder. `also`
// gives, for a candidate, another name that must be free with it (empty: none). Nothing when no
// name of the series is free or a look failed (errno set).
using Companion = std::function<std::string(const std::string& candidate)>;
inline constexpr int kSeriesLength = 999;
// The n-th name of that series (from 1), cut to `limit` bytes; empty when even its tail would
// not fit.
std::string series_name(std::string_view stem, std::string_view mark, std::string_view ext, int n,
                        std::size_t limit);
std::optional<std::string> free_name_in(int dir_fd, std::string_view stem, std::string_view mark,
                                        std::string_view ext, const Companion& also = {});

// A free name beside `file` by the played copy's rule: NAME-played.EXT, NAME-played2.EXT, ...
// Empty when there is none (errno set).
std::filesystem::path free_played_name(const std::filesystem::path& file,
                                       const Companion& also = {});

// Whether the name in the folder is a regular file (the link itself, never what it points at).
bool is_regular(int dir_fd, const std::string& name, struct stat* st = nullptr);

// Removes `name` when it still is the file `held` was taken of.
void remove_if_still(int dir_fd, const std::string& name, const struct stat& held);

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
