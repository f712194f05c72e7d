// The program's stored values (the counter, the browse folder, the history) behind an
// interface: QSettings for the program, a map for tests.
#pragma once

#include <map>
#include <string>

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

// Organisation "KSQ", application "TAVO", group "TAVO".
class QtSettingsStore final : public SettingsStore {
 public:
  int ReadInteger(const std::string& name, int fallback) override;
  std::string ReadString(const std::string& name, const std::string& fallback) override;
  void WriteInteger(const std::string& name, int value) override;
  void WriteString(const std::string& name, const std::string& value) override;
};
