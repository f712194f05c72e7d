// One running copy of the program: an advisory lock on a file named after the program. The
// operating system drops the lock when the process ends, so a crash never blocks the next start.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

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

  // TAVO_INSTANCE_DIR when set (tests), else the user's runtime folder when set; then the
  // user's own state folder, for when that one is missing and cannot be made.
  static std::vector<std::filesystem::path> lock_folders();

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool acquired_ = false;
};
