// The program's stored values (the counter, the browse folder, the history) behind an
// interface: the settings file for the program, a map for tests.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

struct SettingsStore {
  virtual ~SettingsStore() = default;
  virtual int ReadInteger(const std::string& name, int fallback) = 0;
  virtual std::string ReadString(const std::string& name, const std::string& fallback) = 0;
  virtual void WriteInteger(const std::string& name, int value) = 0;
  virtual void WriteString(const std::string& name, const std::string& value) = 0;
};

class MemorySettingsStore final : public SettingsStore {
 public:
  std::map<std::string, std::string> values;
  int ReadInteger(const std::string& name, int fallback) override {
    auto it = values.find(name);
    if (it == values.end()) return fallback;
    try {
      return std::stoi(it->second);
    } catch (...) {
      return fallback;
    }
  }
  std::string ReadString(const std::string& name, const std::string& fallback) override {
    auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
  }
  void WriteInteger(const std::string& name, int value) override {
    values[name] = std::to_string(value);
  }
  void WriteString(const std::string& name, const std::string& value) override {
    values[name] = value;
  }
};

// The program's settings file: the user's configuration folder's KSQ/TAVO.conf, in the INI form
// QSettings reads and writes there (group "TAVO"). Written through the program's replacing
// writer, so a link in the file's place is replaced and never written through; groups and
// keys of other programs' making are kept as they were, a repeated group as one. A file that
// is there but cannot be read whole (over 1 MB, a device, unreadable) leaves the program on its
// defaults and is never rewritten; nor is one written that would be over 1 MB.
class QtSettingsStore final : public SettingsStore {
 public:
  // An empty path is the user's own settings file.
  explicit QtSettingsStore(std::filesystem::path file = {});

  int ReadInteger(const std::string& name, int fallback) override;
  std::string ReadString(const std::string& name, const std::string& fallback) override;
  void WriteInteger(const std::string& name, int value) override;
  void WriteString(const std::string& name, const std::string& value) override;

  const std::filesystem::path& file() const { return file_; }

 private:
  // A key's value as the file spells it (quoted and escaped, or a bare number).
  struct Entry {
    std::string key, text;
  };
  // In the file's order, with indexes: a file of the largest size read holds some 100,000.
  struct Group {
    std::string name;
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::size_t> entry_at;
  };
  void load();
  Group& group_named(const std::string& name);
  static void set_entry(Group& group, const std::string& key, std::string text);
  const std::string* find(const std::string& name);
  void store(const std::string& name, std::string text);

  std::filesystem::path file_;
  bool loaded_ = false;
  // A file that is there but was not read whole is never written.
  bool read_only_ = false;
  bool told_too_large_ = false;
  std::vector<Group> groups_;
  std::unordered_map<std::string, std::size_t> group_at_;
};
