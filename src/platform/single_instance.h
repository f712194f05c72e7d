// One running copy of the program: an advisory lock on a file named after the program. The
// operating system drops the lock when the process ends, so a crash never blocks the next start.
#pragma once

#include <filesystem>
#include <string>

class SingleInstanceLock {
 public:
  // Folder: TAVO_INSTANCE_DIR when set (tests), else the user's runtime folder, else the
  // temporary folder.
  explicit SingleInstanceLock(const std::string& name);
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

  // False when another process holds the lock.
  bool acquired() const { return acquired_; }
  const std::filesystem::path& path() const { return path_; }

  static std::filesystem::path lock_folder();

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool acquired_ = false;
};
