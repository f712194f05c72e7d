// The samples window's texts without widgets: the list of decoded slots, the slot an item
// names, the rate the edit holds and the WAV file a slot is saved as.
#pragma once

#include <string>
#include <vector>

class Sample;

// Slots larger than 8 bytes (smaller ones are silent stop codes), as "%03d %X" of the slot
// and its size.
std::vector<std::string> SampleItems(Sample& engine);
// The slot number an item starts with; 0 when its first three characters are not a number.
int ItemSlot(const std::string& item);

constexpr int kDefaultSampleRate = 16000;
constexpr int kMinSampleRate = 1000;
constexpr int kMaxSampleRate = 99999;
// The rate the edit's text names, or the default when it names none in range.
int RateFromText(const std::string& text);

// The slot number without leading zeros, then ".wav".
std::string WavFileName(int slot);
