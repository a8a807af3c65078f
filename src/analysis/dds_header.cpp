#include "analysis/dds_header.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "util/text.h"

namespace vellmark {

namespace {

// Offsets in the file of the header's fields (after "DDS ").
constexpr size_t kHeight = 12;
constexpr size_t kWidth = 16;
constexpr size_t kDepth = 24;
constexpr size_t kMipMapCount = 28;
constexpr size_t kPixelFlags = 80;
constexpr size_t kFourCC = 84;
constexpr size_t kRgbBitCount = 88;
constexpr size_t kCaps2 = 112;
// The DX10 extension.
constexpr size_t kDxgiFormat = 128;
constexpr size_t kResourceDimension = 132;
constexpr size_t kMiscFlag = 136;
constexpr size_t kArraySize = 140;

// Pixel format flags.
constexpr uint32_t kFourCCFlag = 0x4;
constexpr uint32_t kAlphaFlag = 0x2;            // alpha only
constexpr uint32_t kRgbFlag = 0x40;
constexpr uint32_t kYuvFlag = 0x200;
constexpr uint32_t kLuminanceFlag = 0x20000;
constexpr uint32_t kBumpFlag = 0x80000;
// caps2: a cube map, with one bit per face present; a volume texture.
constexpr uint32_t kCubeMap = 0x200;
constexpr uint32_t kCubeFaces[] = {0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};
constexpr uint32_t kVolume = 0x200000;
// The DX10 extension: a 3D texture; the array is of cube maps.
constexpr uint32_t kTexture3D = 4;
constexpr uint32_t kMiscCube = 0x4;
// The four letters that announce the DX10 extension, as a little-endian number.
constexpr uint32_t kDx10 = 'D' | 'X' << 8 | '1' << 16 | '0' << 24;

constexpr int64_t kMost = std::numeric_limits<int64_t>::max() / 4;

uint32_t U32(std::span<const uint8_t> b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// a * b, at most kMost: sizes from hostile headers must not wrap.
int64_t Times(int64_t a, int64_t b) {
  if (a == 0 || b == 0) return 0;
  return a > kMost / b ? kMost : a * b;
}

// How a format stores its pixels: in 4x4 blocks of blockBytes, or
// bitsPerPixel each; neither when not known.
struct Storage {
  std::string name;
  int64_t blockBytes = 0;
  int64_t bitsPerPixel = 0;
};

Storage FromFourCC(uint32_t fourCC) {
  const char text[4] = {static_cast<char>(fourCC), static_cast<char>(fourCC >> 8), static_cast<char>(fourCC >> 16),
                        static_cast<char>(fourCC >> 24)};
  const std::string_view code(text, 4);
  if (code == "DXT1" || code == "ATI1" || code == "BC4U" || code == "BC4S") return {std::string(code), 8, 0};
  if (code == "DXT2" || code == "DXT3" || code == "DXT4" || code == "DXT5" || code == "ATI2" || code == "BC5U" ||
      code == "BC5S") {
    return {std::string(code), 16, 0};
  }
  // Formats of the older API given by number instead of four letters.
  switch (fourCC) {
    case 36: case 110: case 113: case 115: return {"D3DFMT " + Decimal(fourCC), 0, 64};
    case 111: return {"D3DFMT 111", 0, 16};
    case 112: case 114: return {"D3DFMT " + Decimal(fourCC), 0, 32};
    case 116: return {"D3DFMT 116", 0, 128};
    default: break;
  }
  bool printable = true;
  for (const char c : code) printable = printable && c >= ' ' && c <= '~';
  return {printable ? std::string(code) : "FourCC " + Decimal(fourCC), 0, 0};
}

Storage FromDxgi(uint32_t format) {
  struct Range {
    uint32_t first, last;
    const char* name;
    int64_t blockBytes, bits;
  };
  static constexpr Range kFormats[] = {
      {70, 72, "BC1", 8, 0},   {73, 75, "BC2", 16, 0},  {76, 78, "BC3", 16, 0},  {79, 81, "BC4", 8, 0},
      {82, 84, "BC5", 16, 0},  {94, 96, "BC6H", 16, 0}, {97, 99, "BC7", 16, 0},
      {1, 4, nullptr, 0, 128}, {5, 8, nullptr, 0, 96},  {9, 22, nullptr, 0, 64},  {23, 47, nullptr, 0, 32},
      {48, 59, nullptr, 0, 16}, {60, 65, nullptr, 0, 8}, {67, 67, nullptr, 0, 32}, {85, 86, nullptr, 0, 16},
      {87, 93, nullptr, 0, 32}, {115, 115, nullptr, 0, 16},
  };
  for (const Range& r : kFormats) {
    if (format < r.first || format > r.last) continue;
    return {r.name != nullptr ? std::string(r.name) : "DXGI format " + Decimal(format), r.blockBytes, r.bits};
  }
  return {"DXGI format " + Decimal(format), 0, 0};
}

// Bytes of one level of w x h pixels.
int64_t LevelBytes(const Storage& s, int64_t w, int64_t h) {
  if (s.blockBytes > 0) return Times(Times((w + 3) / 4, (h + 3) / 4), s.blockBytes);
  return Times((Times(w, s.bitsPerPixel) + 7) / 8, h);
}

}  // namespace

DdsHeader ParseDdsHeader(std::span<const uint8_t> b) {
  DdsHeader h;
  if (b.size() < 4 || b[0] != 'D' || b[1] != 'D' || b[2] != 'S' || b[3] != ' ') return h;
  h.status = DdsHeader::Status::CutShort;
  h.headerBytes = kDdsHeaderBytes;
  if (b.size() < static_cast<size_t>(kDdsHeaderBytes)) return h;
  const uint32_t pixelFlags = U32(b, kPixelFlags);
  const uint32_t fourCC = U32(b, kFourCC);
  const bool dx10 = (pixelFlags & kFourCCFlag) != 0 && fourCC == kDx10;
  if (dx10) {
    h.headerBytes = kDdsDx10HeaderBytes;
    if (b.size() < static_cast<size_t>(kDdsDx10HeaderBytes)) return h;
  }
  h.status = DdsHeader::Status::Ok;
  h.width = U32(b, kWidth);
  h.height = U32(b, kHeight);
  h.mipCount = std::max<int64_t>(1, U32(b, kMipMapCount));
  const uint32_t caps2 = U32(b, kCaps2);

  Storage storage;
  if (dx10) {
    storage = FromDxgi(U32(b, kDxgiFormat));
    if (U32(b, kResourceDimension) == kTexture3D) h.depth = std::max<int64_t>(1, U32(b, kDepth));
    h.faces = std::max<int64_t>(1, U32(b, kArraySize));
    if ((U32(b, kMiscFlag) & kMiscCube) != 0) h.faces = Times(h.faces, 6);
  } else {
    if ((pixelFlags & kFourCCFlag) != 0) {
      storage = FromFourCC(fourCC);
    } else if ((pixelFlags & (kRgbFlag | kLuminanceFlag | kAlphaFlag | kBumpFlag | kYuvFlag)) != 0) {
      const int64_t bits = U32(b, kRgbBitCount);
      const char* kind = (pixelFlags & kRgbFlag) != 0         ? "RGB"
                         : (pixelFlags & kLuminanceFlag) != 0 ? "luminance"
                         : (pixelFlags & kAlphaFlag) != 0     ? "alpha"
                                                              : "bump or YUV";
      storage.name = Decimal(bits) + "-bit " + kind;
      if (bits > 0 && bits % 8 == 0) storage.bitsPerPixel = bits;
    }
    if ((caps2 & kCubeMap) != 0) {
      int64_t faces = 0;
      for (const uint32_t face : kCubeFaces) faces += (caps2 & face) != 0;
      h.faces = std::max<int64_t>(1, faces);
    }
    if ((caps2 & kVolume) != 0) h.depth = std::max<int64_t>(1, U32(b, kDepth));
  }
  h.format = storage.name;
  if (storage.blockBytes == 0 && storage.bitsPerPixel == 0) return h;

  // Each level halves the sides (and a volume's depth), down to 1; once all
  // are 1, the remaining levels are all of the same size.
  int64_t bytes = 0;
  int64_t w = h.width, ht = h.height, d = h.depth;
  for (int64_t level = 0; level < h.mipCount; ++level) {
    const int64_t one = Times(LevelBytes(storage, w, ht), d);
    if (w <= 1 && ht <= 1 && d <= 1) {
      bytes = std::min(kMost, bytes + Times(one, h.mipCount - level));
      break;
    }
    bytes = std::min(kMost, bytes + one);
    w = std::max<int64_t>(1, w / 2);
    ht = std::max<int64_t>(1, ht / 2);
    d = std::max<int64_t>(1, d / 2);
  }
  h.dataBytes = Times(bytes, h.faces);
  return h;
}

}  // namespace vellmark
