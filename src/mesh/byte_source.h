#pragma once
// Where the loader's bytes come from: memory (tests, fuzzing) or an open file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "mesh/mesh_state.h"
#include "platform/file_system.h"

namespace vellmark {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual int64_t Size() const = 0;
  // Copies exactly n bytes at offset into dst. The caller keeps offset + n
  // within Size(); false means the bytes could not be had (an I/O error, or
  // the file shrank since it was opened).
  virtual bool ReadAt(int64_t offset, void* dst, size_t n) = 0;
  // The bytes from offset on that are already in memory (possibly none), so
  // a reader can take small fields without a call per field. They stay valid
  // until the next ReadAt.
  virtual std::span<const uint8_t> Buffered(int64_t /*offset*/) const { return {}; }
  // Whether small reads may fetch bytes beyond those asked for. Off while the
  // loader may still skip the blocks ahead, so skipped bytes are never read;
  // a file no larger than one buffer may still be read whole at once, which
  // costs less than the separate small reads around its skips (unless its
  // extra bytes cost more, InputFile::ExtraBytesCostMore).
  virtual void SetReadAhead(bool /*on*/) {}
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  bool ReadAt(int64_t offset, void* dst, size_t n) override;
  std::span<const uint8_t> Buffered(int64_t offset) const override;

 private:
  std::span<const uint8_t> bytes_;
};

// Serves small reads from a buffer and large ones straight from the file;
// bytes that are never asked for are never read.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(InputFile& file, size_t bufferSize = 64 * 1024);
  // Buffers in storage, which the caller keeps from file to file so that
  // reading a file allocates nothing; it must outlive the source.
  FileSource(InputFile& file, RawVector<uint8_t>& storage, size_t bufferSize = 64 * 1024);
  int64_t Size() const override { return size_; }
  bool ReadAt(int64_t offset, void* dst, size_t n) override;
  std::span<const uint8_t> Buffered(int64_t offset) const override;
  void SetReadAhead(bool on) override { readAhead_ = on; }

 private:
  static constexpr int64_t kCautiousReadAhead = 4096;
  bool ReadDirect(int64_t offset, void* dst, size_t n);
  // Sizes storage for the buffer of a file of size bytes; its bytes.
  static uint8_t* SizeBuffer(RawVector<uint8_t>& storage, int64_t size, size_t bufferSize);

  InputFile& file_;
  int64_t size_;
  size_t bufferSize_;                  // reads below half of this go through the buffer
  RawVector<uint8_t> ownBuffer_;  // the storage, unless the caller gives one
  uint8_t* buffer_;  // min(bufferSize_, size_) bytes of the storage, not zero-filled
  int64_t bufferStart_ = 0;
  size_t bufferFill_ = 0;
  bool readAhead_ = true;
};

}  // namespace vellmark
