#include "ui/settings_store.h"

#include <QStandardPaths>
#include <QString>
#include <charconv>
#include <cstdio>

#include "platform/file_util.h"
#include "platform/qt/path_text.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kGroup = "TAVO";
// A settings file is a few lines; a larger one is no settings file of ours.
constexpr std::size_t kMaxSettingsFile = 1 << 20;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A value as QSettings' INI form spells it: quoted runs with backslash escapes, bare text
// trimmed, "@@" for a leading "@".
std::string unescaped(const std::string& text) {
  std::string out;
  bool quoted = false;
  std::size_t keep = 0;  // blanks before a comment are not part of the value
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      quoted = !quoted;
      keep = out.size();
      continue;
    }
    if (!quoted && c == ';') break;
    if (c == '\\' && i + 1 < text.size()) {
      char e = text[++i];
      switch (e) {
        case 'a':
          out += '\a';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'v':
          out += '\v';
          break;
        case 'x': {
          uint32_t v = 0;
          int digits = 0;
          for (; digits < 4 && i + 1 < text.size() && hex_value(text[i + 1]) >= 0; ++digits)
            v = v * 16 + static_cast<uint32_t>(hex_value(text[++i]));
          out += QString(QChar(static_cast<char16_t>(v))).toStdString();
          break;
        }
        default:
          out += e;
          break;
      }
      keep = out.size();
      continue;
    }
    out += c;
    if (quoted || (c != ' ' && c != '\t')) keep = out.size();
  }
  out.resize(keep);
  if (out.size() >= 2 && out[0] == '@' && out[1] == '@') out.erase(0, 1);
  return out;
}

std::string escaped(const std::string& value) {
  std::string out = "\"";
  if (!value.empty() && value[0] == '@') out += '@';
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

fs::path users_settings_file() {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return file_path(config) / "KSQ" / "TAVO.conf";
}

}  // namespace

QtSettingsStore::QtSettingsStore(fs::path file)
    : file_(file.empty() ? users_settings_file() : std::move(file)) {}

void QtSettingsStore::load() {
  if (loaded_) return;
  loaded_ = true;
  remove_leftover_temporaries(file_.parent_path());
  InputFile in(file_);
  std::string why = in.refusal();
  std::string text;
  if (in.is_open()) {
    if (in.size() > kMaxSettingsFile) {
      why = "cannot read " + file_.string() + ": " + larger_than(kMaxSettingsFile);
    } else {
      text.resize(static_cast<std::size_t>(in.size()));
      if (in.read(text.data(), text.size()) != text.size())
        why = "cannot read " + file_.string() + ": the file ended before its size";
    }
  }
  if (!why.empty()) {
    // Writing now would lose what could not be read: the file is left to the user.
    read_only_ = true;
    std::fprintf(stderr, "%s; running on the default settings, the file is left as it is\n",
                 why.c_str());
    return;
  }
  Group* group = nullptr;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = trimmed(text.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      group = &group_named(line.substr(1, line.size() - 2));
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (!group) group = &group_named("General");
    set_entry(*group, trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1)));
  }
}

QtSettingsStore::Group& QtSettingsStore::group_named(const std::string& name) {
  // A group the file repeats is one group, as QSettings reads it.
  auto [at, added] = group_at_.try_emplace(name, groups_.size());
  if (added) groups_.push_back({name, {}, {}});
  return groups_[at->second];
}

void QtSettingsStore::set_entry(Group& group, const std::string& key, std::string text) {
  auto [at, added] = group.entry_at.try_emplace(key, group.entries.size());
  if (added)
    group.entries.push_back({key, std::move(text)});
  else
    group.entries[at->second].text = std::move(text);
}

const std::string* QtSettingsStore::find(const std::string& name) {
  load();
  auto g = group_at_.find(kGroup);
  if (g == group_at_.end()) return nullptr;
  const Group& group = groups_[g->second];
  auto e = group.entry_at.find(name);
  return e == group.entry_at.end() ? nullptr : &group.entries[e->second].text;
}

void QtSettingsStore::store(const std::string& name, std::string text) {
  load();
  set_entry(group_named(kGroup), name, std::move(text));
  if (read_only_) return;

  std::string out;
  for (const Group& g : groups_) {
    if (!out.empty()) out += '\n';
    out += "[" + g.name + "]\n";
    for (const Entry& e : g.entries) out += e.key + "=" + e.text + "\n";
  }
  // A file the reader would refuse is not written: the one there stays readable.
  if (out.size() > kMaxSettingsFile) {
    if (!told_too_large_)
      std::fprintf(stderr, "cannot write %s: %s; the file is left as it is\n", file_.c_str(),
                   larger_than(kMaxSettingsFile).c_str());
    told_too_large_ = true;
    return;
  }
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  // As with QSettings, a settings file that cannot be written leaves the program running; the
  // previous file stays whole.
  write_file_replacing(file_, out.data(), out.size());
}

int QtSettingsStore::ReadInteger(const std::string& name, int fallback) {
  const std::string* text = find(name);
  if (!text) return fallback;
  const std::string value = unescaped(*text);
  int v = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  return ec == std::errc() && end == value.data() + value.size() && !value.empty() ? v : fallback;
}

std::string QtSettingsStore::ReadString(const std::string& name, const std::string& fallback) {
  const std::string* text = find(name);
  return text ? unescaped(*text) : fallback;
}

void QtSettingsStore::WriteInteger(const std::string& name, int value) {
  store(name, std::to_string(value));
}

void QtSettingsStore::WriteString(const std::string& name, const std::string& value) {
  store(name, escaped(value));
}
