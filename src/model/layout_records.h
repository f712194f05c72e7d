// The settings records at the head of a .dat layout: {tag, length, content} with int32
// little-endian numbers, tags 0-37 in order, closed by the end record {-1, 0}; the component
// resource follows. Qt-free: the records go to and from the settings and the configuration model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace config {
class ConfigModel;
}

// A damaged record area; the layout reader shows "Invalid Layout" for it.
class LayoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr int kLayoutLastTag = 37;
// Records 0-37 and the end record, from the present settings.
std::vector<uint8_t> WriteLayoutRecords();

struct LayoutRecordHooks {
  std::function<void(const std::string& name)> game_name;  // the window caption shows it
};

// Applies the records at the start of data to the settings and the configuration model and
// returns where the component resource starts.
std::size_t ReadLayoutRecords(const uint8_t* data, std::size_t size, config::ConfigModel& cfg,
                              const LayoutRecordHooks& hooks = {});

// Where the component resource starts, found without applying anything; throws as
// ReadLayoutRecords does.
std::size_t LayoutRecordsEnd(const uint8_t* data, std::size_t size);

// Name and version from the first bytes of a .dat's content (tags 12 and 13); empty when absent.
void ReadLayoutTitle(const uint8_t* data, std::size_t size, std::string& name,
                     std::string& version);
