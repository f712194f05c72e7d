// File helpers shared by the loaders and writers: bounded reads, writes that never destroy the
// previous file, and the case-blind name sort of the platform's string lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Reads at most max_size bytes of the file into dst; the number read, or nothing when the file
// cannot be opened.
std::optional<std::size_t> read_file_into(const std::filesystem::path& path, uint8_t* dst,
                                          std::size_t max_size);
// Reads the whole file, refusing files above max_size; nothing when unreadable or too large.
std::optional<std::vector<uint8_t>> read_file(const std::filesystem::path& path,
                                              std::size_t max_size);

// A file that exists and holds no byte.
bool is_empty_file(const std::filesystem::path& path);

// Writes to a temporary name in the same folder and renames it over the target, so an
// interrupted write leaves the old file; a read-only target is replaced. Empty string on
// success, else the reason.
std::string write_file_replacing(const std::filesystem::path& path, const void* data,
                                 std::size_t size);

// Case-blind ordering of file names (ties broken by the exact text, so the order is total).
bool file_name_less(const std::string& a, const std::string& b);
void sort_file_names(std::vector<std::string>& names);

// A name from a file or the user, resolved in a folder: absolute names stay as they are.
std::filesystem::path resolve_in(const std::filesystem::path& folder, const std::string& name);

// The name that, resolved in `folder`, reaches the file `name` reaches from `names_folder`:
// relative where the two folders share more than the root, absolute otherwise.
std::string name_from(const std::filesystem::path& names_folder, const std::string& name,
                      const std::filesystem::path& folder);
