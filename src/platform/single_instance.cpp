#include "platform/single_instance.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/own_files.h"

namespace fs = std::filesystem;

namespace {

fs::path home_folder() {
  if (const char* h = std::getenv("HOME"); h && *h == '/') return h;
  return account_home();
}

// The folder as it stands, or made for the user alone where it is missing.
bool usable(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) return false;
  fs::permissions(folder, fs::perms::owner_all, ec);
  return true;
}

}  // namespace

fs::path account_home() {
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir == '/')
    return pw->pw_dir;
  return {};
}

void home_from_account_when_unset() {
  if (const char* h = std::getenv("HOME"); h && *h == '/') return;
  if (const fs::path home = account_home(); !home.empty()) ::setenv("HOME", home.c_str(), 1);
}

std::vector<fs::path> SingleInstanceLock::lock_folders() {
  std::vector<fs::path> folders;
  if (const char* d = std::getenv("TAVO_INSTANCE_DIR"); d && *d) {
    folders.emplace_back(d);
  } else if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) {
    folders.emplace_back(r);
  }
  if (fs::path home = home_folder(); !home.empty())
    folders.push_back(home / ".local" / "state" / "TAVO");
  return folders;
}

SingleInstanceLock::SingleInstanceLock(const std::string& name) {
  // The user id keeps two users apart should they share a folder.
  const std::string file = name + "-" + std::to_string(::getuid()) + ".lock";
  for (const fs::path& folder : lock_folders()) {
    if (!usable(folder)) continue;
    auto dir = std::make_unique<FileDescriptor>(open_folder(folder));
    if (dir->get() < 0) {
      problem_ = file_failure("cannot lock", folder / file, std::strerror(errno));
      continue;
    }
    auto lock = std::make_unique<own_files::OwnLock>(dir->get(), file, 0600, false, false);
    if (lock->state() == own_files::OwnLock::kUnguarded) {
      // Only another holder means another copy runs: this folder just cannot hold the lock.
      problem_ = file_failure("cannot lock", folder / file, lock->why());
      continue;
    }
    path_ = folder / file;
    acquired_ = lock->state() == own_files::OwnLock::kHeld;
    problem_.clear();
    dir_ = std::move(dir);
    lock_ = std::move(lock);
    return;
  }
  // Nowhere to keep a lock: there is no way to tell, so this copy runs.
  acquired_ = true;
}

SingleInstanceLock::~SingleInstanceLock() {
  lock_.reset();
}

// One name per file, of one short length whatever the file's: hidden, with the program's mark.
std::string FileInUseLock::name_for(const std::string& file_name) {
  return program_file_name(own_files::name_number(file_name), ".lock");
}

FileInUseLock::FileInUseLock(const fs::path& file)
    : dir_(open_folder(file.parent_path())), name_(name_for(file.filename().string())) {
  const fs::path where = file.parent_path() / name_;
  if (dir_.get() < 0) {
    unguarded_ = file_failure("cannot lock", where, std::strerror(errno));
    return;
  }
  lock_ = std::make_unique<own_files::OwnLock>(dir_.get(), name_, 0644, true, true);
  in_use_ = lock_->state() == own_files::OwnLock::kHeldByAnother;
  // A folder the user may not write holds no lock of theirs, and the game's own writes there
  // are told on their own; anywhere else a game left unguarded is told.
  if (lock_->state() == own_files::OwnLock::kUnguarded && own_files::folder_writable(dir_.get()))
    unguarded_ = file_failure("cannot lock", where, lock_->why());
}

FileInUseLock::~FileInUseLock() {
  lock_.reset();
}
