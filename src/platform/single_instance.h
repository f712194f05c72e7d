// One running copy of the program: an advisory lock on a file named after the program. The
// operating system drops the lock when the process ends, so a crash never blocks the next start.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_util.h"

namespace own_files {
class OwnLock;
}

// The home folder of the account the program runs as; empty when the system names none.
std::filesystem::path account_home();
// Where HOME is unset (or not a folder's whole name), it becomes the account's home: every
// folder of the program's (settings, data, locks) then lies there, not at the file system's root.
void home_from_account_when_unset();

class SingleInstanceLock {
 public:
  // The lock lies in the first of lock_folders() that is, or can be made, a folder with the
  // lock file in it.
  explicit SingleInstanceLock(const std::string& name);
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

  // False when another process holds the lock.
  bool acquired() const { return acquired_; }
  // Empty when no folder could hold the lock (the copy then runs unguarded).
  const std::filesystem::path& path() const { return path_; }
  // Why the last folder tried could not hold the lock, when none could.
  const std::string& problem() const { return problem_; }

  // TAVO_INSTANCE_DIR when set (tests), else the user's runtime folder when set; then the
  // user's own state folder, for when that one is missing and cannot be made.
  static std::vector<std::filesystem::path> lock_folders();

 private:
  std::filesystem::path path_;
  std::string problem_;
  std::unique_ptr<FileDescriptor> dir_;
  std::unique_ptr<own_files::OwnLock> lock_;  // freed before the folder's descriptor
  bool acquired_ = false;
};

// A lock on one file, beside it in its folder, held while this copy of the program uses the
// file: a second copy is told, whatever its own lock folder. The system drops the lock of a
// copy that crashed; the lock's file goes with the lock.
class FileInUseLock {
 public:
  explicit FileInUseLock(const std::filesystem::path& file);
  ~FileInUseLock();
  // The lock's name beside a file of that name.
  static std::string name_for(const std::string& file_name);
  FileInUseLock(const FileInUseLock&) = delete;
  FileInUseLock& operator=(const FileInUseLock&) = delete;

  // Another process holds the file's lock. A folder that cannot hold a lock file (read-only)
  // leaves the file unguarded, and not in use.
  bool in_use() const { return in_use_; }
  // "cannot lock PATH: why" when the file is not in use yet cannot be guarded in a folder the
  // user may write (a pipe, folder or link planted at the lock's name, a disk without locks).
  const std::string& unguarded() const { return unguarded_; }

 private:
  FileDescriptor dir_;
  std::string name_;
  std::unique_ptr<own_files::OwnLock> lock_;  // freed before the folder's descriptor
  bool in_use_ = false;
  std::string unguarded_;
};
