// The compressed container of the layout files: a 128-byte "AACS" header and a chain of
// blocks of up to 512 KB, each compressed on its own and checked by a CRC-32. Seen through
// TECLStream it is a plain stream of the uncompressed content; a file that is not a container
// passes through unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "container/streams.h"

// Failures of the container; the message names the class and the operation.
class ECLError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum TECLCompressionLevel : uint8_t { eclNone, eclFastest, eclNormal, eclGood, eclMax };

// The container's CRC-32: reflected 0xEDB88320, started at 0, no final inversion.
uint32_t CRC32(const void* data, std::size_t size, uint32_t crc = 0);

struct TECLHeader {
  uint32_t packed_size = 0;
  uint32_t unpacked_size = 0;
  uint32_t crc = 0;
  uint32_t next_offset = 0;  // the next block header; for the last block the end of its data
};

// The block headers and, beside each, the file offset where it is stored.
class TECLHeadersArray {
 public:
  int Count() const { return static_cast<int>(headers_.size()); }
  TECLHeader& operator[](int i) { return headers_[static_cast<std::size_t>(i)]; }
  const TECLHeader& operator[](int i) const { return headers_[static_cast<std::size_t>(i)]; }
  int64_t& Offset(int i) { return offsets_[static_cast<std::size_t>(i)]; }
  int64_t Offset(int i) const { return offsets_[static_cast<std::size_t>(i)]; }
  void Add(const TECLHeader& h, int64_t offset) {
    headers_.push_back(h);
    offsets_.push_back(offset);
  }
  void SetCount(int n) {
    headers_.resize(static_cast<std::size_t>(n));
    offsets_.resize(static_cast<std::size_t>(n));
  }
  void Clear() { SetCount(0); }

 private:
  std::vector<TECLHeader> headers_;
  std::vector<int64_t> offsets_;
};

class TECLStream : public TStream {
 public:
  static constexpr uint32_t kBlockSize = 0x80000;
  static constexpr int kHeaderSize = 128;
  static constexpr int kBlockHeaderSize = 16;

  // With create set, the underlying stream is emptied and gets a new header at the level.
  // Only an empty password is supported: the system never encrypts.
  TECLStream(TStream* underlying, TECLCompressionLevel level, const std::string& password,
             bool create);

  void SetSize(int64_t new_size) override;
  int64_t Read(void* buffer, int64_t n) override;
  int64_t Write(const void* buffer, int64_t n) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;

  void LoadFromStream(TStream& source);
  void SaveToStream(TStream& destination);

  void LoadHeaders();
  void SaveHeader();
  // Packs one block into packed; fills the header's sizes and CRC.
  void PrepareBufferForWriting(const uint8_t* bytes, uint32_t size, TECLHeader& header,
                               std::vector<uint8_t>& packed) const;
  // The block's unpacked bytes.
  std::vector<uint8_t> LoadBlock(int index);

  bool PassThrough() const { return pass_through_; }
  uint8_t Level() const { return level_; }
  int BlockCount() const { return headers_.Count(); }
  const TECLHeader& Block(int i) const { return headers_[i]; }
  double CompressionRate() const { return compression_rate_; }

 private:
  // Unpacks block index into out (room for its unpacked size).
  void load_block_into(int index, uint8_t* out);
  void write_block(int index, const std::vector<uint8_t>& packed);
  void move_block(int index, int64_t new_offset);
  void update_rate();

  TStream* underlying_;
  TECLHeadersArray headers_;
  int64_t size_ = 0;
  int64_t packed_total_ = 0;
  int current_block_ = 0;
  int64_t position_ = 0;
  uint8_t level_ = eclNone;
  bool pass_through_ = false;
  double compression_rate_ = 100.0;
  std::array<uint8_t, kHeaderSize> header_{};
  std::vector<uint8_t> packed_buffer_;
};

class TECLFileStream : public TStream {
 public:
  // fmCreate: a new container at the level, built in memory; Commit() puts it in the target's
  // place, and until then the previous file stays as it was. Any other mode opens an existing
  // file, whose level comes from its header.
  TECLFileStream(const std::filesystem::path& file_name, uint16_t mode, const std::string& password,
                 TECLCompressionLevel level);
  ~TECLFileStream() override;

  void SetSize(int64_t new_size) override { ecl_->SetSize(new_size); }
  int64_t Read(void* buffer, int64_t n) override { return ecl_->Read(buffer, n); }
  int64_t Write(const void* buffer, int64_t n) override { return ecl_->Write(buffer, n); }
  int64_t Seek(int64_t offset, SeekOrigin origin) override { return ecl_->Seek(offset, origin); }

  void SaveToStream(TStream& destination) { ecl_->SaveToStream(destination); }
  void LoadFromStream(TStream& source) { ecl_->LoadFromStream(source); }

  // Created containers: writes them in the target's place (through a temporary file beside it).
  void Commit();

  TECLStream& container() { return *ecl_; }
  // Created containers: the bytes Commit would write so far.
  std::size_t CreatedSize() const { return created_ ? created_->bytes().size() : 0; }
  std::vector<uint8_t> CreatedBytes() const {
    return created_ ? created_->bytes() : std::vector<uint8_t>();
  }

 private:
  std::unique_ptr<TFileStream> file_;
  std::unique_ptr<TMemoryStream> created_;
  std::unique_ptr<TECLStream> ecl_;
  std::filesystem::path file_name_;
};
