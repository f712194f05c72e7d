// File helpers shared by the loaders and writers: bounded reads, writes that never destroy the
// previous file, and the case-blind name sort of the platform's string lists.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Opens a regular file with open(2) flags (O_RDONLY or O_RDWR); -1 with `refusal` set when
// something else is there, -1 with it empty when nothing is.
int open_regular_file(const std::filesystem::path& path, int flags, std::string& refusal);

// "VERB PATH: why", the form of every file failure the program tells.
std::string file_failure(const char* verb, const std::filesystem::path& path,
                         const std::string& why);

// An open descriptor, closed with its owner.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1);
  // Hands the descriptor over: the owner no longer closes it.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// A folder opened for naming files in it (openat and the like; an empty path is the working
// folder): -1 with errno set when it cannot be.
int open_folder(const std::filesystem::path& dir);

// Whether `name` in the folder still names the file `held` was taken of (by fstat of an open
// descriptor): not removed meanwhile, nor replaced by another.
bool still_named(int dir_fd, const std::string& name, const struct stat& held);

// The hidden name of a file of the program's own beside a user's (a temporary, a lock): its
// mark, the number as 16 hex digits, then `tail`. One length for every number.
std::string program_file_name(uint64_t number, std::string_view tail);

// A file opened for reading only when it is a regular file. A pipe, device or folder in its
// place is refused without waiting on it (a pipe with no writer would hold the open for good).
class InputFile {
 public:
  explicit InputFile(const std::filesystem::path& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  // "cannot read NAME: reason" when something there could not be opened; empty when it opened
  // or nothing was there (no file, a dangling link).
  const std::string& refusal() const { return refusal_; }
  std::uintmax_t size() const { return size_; }
  // Up to n bytes from the current place; fewer only at the end of the file or on an error.
  std::size_t read(void* dst, std::size_t n);

 private:
  int fd_ = -1;
  std::uintmax_t size_ = 0;
  std::string refusal_;
};

// Reads at most max_size bytes of the file into dst; the number read, or nothing when the file
// cannot be opened. `refusal`, when given, receives why a file that is there was not read.
std::optional<std::size_t> read_file_into(const std::filesystem::path& path, uint8_t* dst,
                                          std::size_t max_size, std::string* refusal = nullptr);
// "larger than N MB" (or KB, or bytes): how a refusal of a size names its limit.
std::string larger_than(std::uintmax_t limit);

// Reads the whole file, refusing files above max_size (`refusal` then says so); nothing when
// unreadable or too large.
std::optional<std::vector<uint8_t>> read_file(const std::filesystem::path& path,
                                              std::size_t max_size, std::string* refusal = nullptr);

// A file that exists and holds no byte.
bool is_empty_file(const std::filesystem::path& path);

// All of the bytes to the descriptor (a short write goes on); false on an error, errno set.
bool write_all(int fd, const void* data, std::size_t size);

// Writes to a temporary name in the same folder and renames it over the target, so an
// interrupted write leaves the old file; a read-only target is replaced, and so is a link in
// the target's place (never what it points at). The new file keeps the mode of the file it
// replaces (and its group where the user may set it). The temporary name fits wherever the
// final one does. Empty string on success, else "cannot write NAME: reason".
std::string write_file_replacing(const std::filesystem::path& path, const void* data,
                                 std::size_t size);

// Removes what writes cut short (killed between their write and their rename) left in
// `folder`: only the temporaries write_file_replacing names, only regular files, and none that
// a write under way still holds.
void remove_leftover_temporaries(const std::filesystem::path& folder);

// Case-blind ordering of file names (ties broken by the exact text, so the order is total).
bool file_name_less(const std::string& a, const std::string& b);
void sort_file_names(std::vector<std::string>& names);

// A name from a file or the user, resolved in a folder: absolute names stay as they are.
std::filesystem::path resolve_in(const std::filesystem::path& folder, const std::string& name);

// The name that, resolved in `folder`, reaches the file `name` reaches from `names_folder`:
// relative where the two folders share more than the root, absolute otherwise.
std::string name_from(const std::filesystem::path& names_folder, const std::string& name,
                      const std::filesystem::path& folder);
