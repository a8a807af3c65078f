#pragma once
// What a texture file's first bytes say: whether it is a DDS, its sides,
// mip count and pixel format, and how many bytes its pixels need. Only the
// header is read (kDdsHeaderBytes, or kDdsDx10HeaderBytes when the
// extension for newer formats follows), never the pixels.

#include <cstdint>
#include <span>
#include <string>

namespace vellmark {

// "DDS ", then the 124-byte header.
inline constexpr int64_t kDdsHeaderBytes = 128;
// The header, then the 20-byte extension that names a DXGI format.
inline constexpr int64_t kDdsDx10HeaderBytes = 148;

struct DdsHeader {
  enum class Status : uint8_t {
    Ok,
    NotDds,    // the file does not start with "DDS "
    CutShort,  // the file ends inside its header
  };
  Status status = Status::NotDds;
  int64_t headerBytes = 0;  // 128 or 148; for CutShort the bytes the header needs
  int64_t width = 0;
  int64_t height = 0;
  int64_t depth = 1;      // a volume texture's slices; else 1
  int64_t mipCount = 1;   // the levels stored: the header's count, 1 when it says 0
  int64_t faces = 1;      // 6 for a cube map, times the array's size for DX10 arrays
  std::string format;     // "DXT1", "BC7", "32-bit RGB", ...; empty when not known
  // Bytes the stored levels take after the header; -1 when the format is
  // not known, so nothing can be said about the file's length.
  int64_t dataBytes = -1;

  // The least length a file with this header can have; -1 when not known.
  int64_t NeededLength() const { return dataBytes < 0 ? -1 : headerBytes + dataBytes; }

  bool operator==(const DdsHeader&) const = default;
};

// Reads a header from the file's first bytes (all of them when the file is
// shorter than kDdsDx10HeaderBytes).
DdsHeader ParseDdsHeader(std::span<const uint8_t> bytes);

// True for 1, 2, 4, 8, ...; false for 0 and negatives.
constexpr bool IsPowerOfTwo(int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace vellmark
