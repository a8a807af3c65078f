#include "mesh/byte_source.h"

#include <algorithm>
#include <cstring>

namespace vellmark {

bool MemorySource::ReadAt(int64_t offset, void* dst, size_t n) {
  if (offset < 0 || static_cast<uint64_t>(offset) > bytes_.size() ||
      n > bytes_.size() - static_cast<size_t>(offset)) {
    return false;
  }
  if (n != 0) std::memcpy(dst, bytes_.data() + offset, n);
  return true;
}

std::span<const uint8_t> MemorySource::Buffered(int64_t offset) const {
  if (offset < 0 || static_cast<uint64_t>(offset) > bytes_.size()) return {};
  return bytes_.subspan(static_cast<size_t>(offset));
}

// A scan opens one FileSource per file, most of them a few KB long: the
// buffer is only as large as the file and is not cleared first.
FileSource::FileSource(InputFile& file, size_t bufferSize)
    : file_(file), size_(file.Length()), bufferSize_(bufferSize), buffer_(SizeBuffer(ownBuffer_, size_, bufferSize)) {}

FileSource::FileSource(InputFile& file, RawVector<uint8_t>& storage, size_t bufferSize)
    : file_(file), size_(file.Length()), bufferSize_(bufferSize), buffer_(SizeBuffer(storage, size_, bufferSize)) {}

uint8_t* FileSource::SizeBuffer(RawVector<uint8_t>& storage, int64_t size, size_t bufferSize) {
  const auto used = static_cast<size_t>(std::max<int64_t>(1, std::min<int64_t>(size, static_cast<int64_t>(bufferSize))));
  if (storage.size() < used) storage.resize(used);
  return storage.data();
}

std::span<const uint8_t> FileSource::Buffered(int64_t offset) const {
  if (offset < bufferStart_ || offset >= bufferStart_ + static_cast<int64_t>(bufferFill_)) return {};
  const size_t at = static_cast<size_t>(offset - bufferStart_);
  return {buffer_ + at, bufferFill_ - at};
}

bool FileSource::ReadDirect(int64_t offset, void* dst, size_t n) {
  auto* out = static_cast<uint8_t*>(dst);
  while (n > 0) {
    const int64_t got = file_.ReadAt(offset, out, static_cast<int64_t>(n));
    if (got <= 0) return false;
    offset += got;
    out += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool FileSource::ReadAt(int64_t offset, void* dst, size_t n) {
  if (n == 0) return true;
  auto* out = static_cast<uint8_t*>(dst);
  // Whatever part of the request the buffer already holds.
  if (offset >= bufferStart_ && offset < bufferStart_ + static_cast<int64_t>(bufferFill_)) {
    const size_t at = static_cast<size_t>(offset - bufferStart_);
    const size_t take = std::min(n, bufferFill_ - at);
    std::memcpy(out, buffer_ + at, take);
    out += take;
    offset += static_cast<int64_t>(take);
    n -= take;
    if (n == 0) return true;
  }
  // Large blocks go straight into the caller's storage, and so does every
  // read of a large file while reading ahead is off. A file whose extra
  // bytes cost more is read ahead by a little then, whatever its size: the
  // records before a skip, not the block it skips.
  if (n >= bufferSize_ / 2) return ReadDirect(offset, out, n);
  int64_t want = std::min<int64_t>(static_cast<int64_t>(bufferSize_), size_ - offset);
  if (!readAhead_) {
    if (file_.ExtraBytesCostMore()) {
      want = std::min<int64_t>(want, std::max<int64_t>(static_cast<int64_t>(n), kCautiousReadAhead));
    } else if (size_ > static_cast<int64_t>(bufferSize_)) {
      return ReadDirect(offset, out, n);
    }
  }
  if (want < static_cast<int64_t>(n)) return false;
  const int64_t got = file_.ReadAt(offset, buffer_, want);
  if (got < static_cast<int64_t>(n)) {
    bufferFill_ = 0;
    return false;
  }
  bufferStart_ = offset;
  bufferFill_ = static_cast<size_t>(got);
  std::memcpy(out, buffer_, n);
  return true;
}

}  // namespace vellmark
