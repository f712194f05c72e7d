#include "ui/settings_store.h"

#include <QSettings>

namespace {
QString key(const std::string& name) {
  return "TAVO/" + QString::fromStdString(name);
}
}  // namespace

int QtSettingsStore::ReadInteger(const std::string& name, int fallback) {
  bool ok = false;
  int v = QSettings("KSQ", "TAVO").value(key(name), fallback).toInt(&ok);
  return ok ? v : fallback;
}

std::string QtSettingsStore::ReadString(const std::string& name, const std::string& fallback) {
  return QSettings("KSQ", "TAVO")
      .value(key(name), QString::fromStdString(fallback))
      .toString()
      .toStdString();
}

void QtSettingsStore::WriteInteger(const std::string& name, int value) {
  QSettings("KSQ", "TAVO").setValue(key(name), value);
}

void QtSettingsStore::WriteString(const std::string& name, const std::string& value) {
  QSettings("KSQ", "TAVO").setValue(key(name), QString::fromStdString(value));
}
