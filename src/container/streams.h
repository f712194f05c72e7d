// Byte streams in the platform's manner (read, write, seek, set size) that the layout
// container sits on: an abstract stream, one in memory and one over a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// The platform's stream errors ("Stream read error", a file that cannot be opened ...).
class StreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class SeekOrigin { kBeginning, kCurrent, kEnd };

class TStream {
 public:
  virtual ~TStream() = default;

  virtual void SetSize(int64_t new_size) = 0;
  // Up to n bytes; the number moved (0 at the end).
  virtual int64_t Read(void* buffer, int64_t n) = 0;
  virtual int64_t Write(const void* buffer, int64_t n) = 0;
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  virtual bool Writable() const { return true; }
  // The bytes of a stream held in memory (Size() of them), else null: lets the container
  // inflate from and into memory without a copy.
  virtual uint8_t* Memory() { return nullptr; }

  int64_t Position() { return Seek(0, SeekOrigin::kCurrent); }
  void SetPosition(int64_t p) { Seek(p, SeekOrigin::kBeginning); }
  int64_t Size();

  // Exactly n bytes or StreamError.
  void ReadBuffer(void* buffer, int64_t n);
  void WriteBuffer(const void* buffer, int64_t n);
};

class TMemoryStream final : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}

  void SetSize(int64_t new_size) override;
  int64_t Read(void* buffer, int64_t n) override;
  int64_t Write(const void* buffer, int64_t n) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  uint8_t* Memory() override { return data_.data(); }

  const std::vector<uint8_t>& bytes() const { return data_; }

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

// Open modes of the platform's file stream.
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmCreate = 0xFFFF;

class TFileStream final : public TStream {
 public:
  // Opens an existing regular file; a new file is written whole by write_file_replacing, so
  // fmCreate is refused. A failure is a StreamError naming the file.
  TFileStream(const std::filesystem::path& path, uint16_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  void SetSize(int64_t new_size) override;
  int64_t Read(void* buffer, int64_t n) override;
  int64_t Write(const void* buffer, int64_t n) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  bool Writable() const override { return writable_; }

  // Closes the file now; a StreamError when the system reports a failure.
  void Close();

 private:
  int fd_ = -1;
  int64_t pos_ = 0;
  bool writable_ = false;
  std::string name_;
};
