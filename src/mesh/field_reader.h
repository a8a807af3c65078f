#pragma once
// The loader's view of a ByteSource: fields read front to back from a
// current offset, each checked against the bytes left first. It keeps the
// buffering away from the parsing: small fields come out of whatever the
// source already holds in memory, larger runs go through one scratch buffer
// reused for the whole load. The first failure records one description and
// the load stops there. Internal to the mesh layer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/byte_source.h"
#include "mesh/mesh_layout.h"
#include "mesh/mesh_loader.h"
#include "util/path.h"
#include "util/text.h"
#include "util/text_encoding.h"

namespace vellmark {

class FieldReader {
 public:
  // path names the file in failure descriptions, in the native form when
  // nativePath is set. trace may be null: then no line is formatted.
  FieldReader(ByteSource& src, std::string_view path, bool nativePath, const LogLine* trace,
              int64_t recordBudget)
      : src_(src), size_(src.Size()), path_(path), nativePath_(nativePath), trace_(trace), budget_(recordBudget) {
    NewWindow();
  }

  int64_t Offset() const { return pos_; }
  int64_t Size() const { return size_; }
  int64_t Left() const { return size_ - pos_; }
  const std::string& Description() const { return description_; }

  // --- Trace lines ------------------------------------------------------------
  bool Tracing() const { return trace_ != nullptr; }
  template <class... Args>
  void Trace(const Args&... parts) {
    if (trace_ == nullptr) return;
    std::string line;
    (line += ... += ToText(parts));
    (*trace_)(line);
  }

  // --- Failure ----------------------------------------------------------------
  // Records what failed, at the current offset, and returns false.
  bool Fail(std::string_view what) {
    description_ = std::string(what) + " at offset " + Decimal(pos_) + " (file size " +
                   Decimal(size_) + "): " + (nativePath_ ? ToNativePath(path_) : std::string(path_));
    return false;
  }

  // A count from the file, before anything is sized by it: negative counts
  // fail, and so do counts whose entries (each at least minBytes long)
  // cannot fit in the bytes left.
  bool CheckCount(std::string_view field, int64_t count, int64_t minBytes) {
    if (count < 0 || (minBytes > 0 && count > Left() / minBytes)) [[unlikely]] {
      return FailCount(field, count);
    }
    return true;
  }

  // Charges count records of bytesEach bytes to the budget of the model's
  // records before a list is sized for them, or a string read.
  bool Claim(std::string_view field, int64_t count, size_t bytesEach) {
    claimed_ += count * static_cast<int64_t>(bytesEach);
    if (claimed_ > budget_) [[unlikely]] {
      return Fail(std::string(field) + " " + Decimal(count) + " takes the mesh past the " + Decimal(budget_ >> 20) +
                  " MiB its records may hold");
    }
    return true;
  }

  // --- Fields -----------------------------------------------------------------
  bool Bytes(void* dst, int64_t n) {
    if (n < 0 || n > Left()) [[unlikely]] return Fail("unexpected end of file");
    if (n == 0) return true;
    if (InWindow(n)) [[likely]] {
      std::memcpy(dst, window_ + (pos_ - windowStart_), static_cast<size_t>(n));
      pos_ += n;
      return true;
    }
    if (!src_.ReadAt(pos_, dst, static_cast<size_t>(n))) [[unlikely]] return Fail("read error");
    pos_ += n;
    NewWindow();
    return true;
  }

  // The next n bytes, without a copy when the source holds them already,
  // else read into the scratch buffer. They stay valid until the next read.
  bool View(int64_t n, const uint8_t*& out) {
    if (n >= 0 && InWindow(n)) {
      out = window_ + (pos_ - windowStart_);
      pos_ += n;
      return true;
    }
    if (n < 0 || n > Left()) [[unlikely]] return Fail("unexpected end of file");
    scratch_.resize(static_cast<size_t>(n));
    if (!Bytes(scratch_.data(), n)) return false;
    out = scratch_.data();
    return true;
  }

  static int32_t DecodeI32(const uint8_t* b) {
    return static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                                uint32_t{b[3]} << 24);
  }
  static int16_t DecodeI16(const uint8_t* b) {
    return static_cast<int16_t>(uint16_t{b[0]} | uint16_t(b[1] << 8));
  }
  bool I32(int32_t& out) {
    uint8_t b[layout::kI32Bytes];
    if (!Bytes(b, layout::kI32Bytes)) return false;
    out = DecodeI32(b);
    return true;
  }
  bool I16(int16_t& out) {
    uint8_t b[layout::kI16Bytes];
    if (!Bytes(b, layout::kI16Bytes)) return false;
    out = DecodeI16(b);
    return true;
  }
  bool U8(uint8_t& out) { return Bytes(&out, layout::kU8Bytes); }
  template <size_t N>
  bool Raw(std::array<uint8_t, N>& out) {
    return Bytes(out.data(), N);
  }

  // A string field: a 32-bit length L, then L bytes of ANSI text.
  bool String(std::string& out) {
    int32_t len = 0;
    if (!I32(len)) return false;
    if (len == 0) {
      out.clear();
      return true;
    }
    if (!CheckCount("string length", len, 1)) return false;
    // The bytes while they are read, and the text, up to three bytes of
    // UTF-8 for each.
    if (len > kShortString && !Claim("string length", len, 4)) return false;
    const uint8_t* bytes = nullptr;
    if (!View(len, bytes)) return false;
    AnsiToStr(bytes, static_cast<size_t>(len), out);
    return true;
  }

  // Moves the offset by delta bytes without reading them.
  bool Skip(std::string_view block, int64_t delta) {
    const int64_t to = pos_ + delta;
    if (to < 0) return Fail("skip of the " + std::string(block) + " ends before the start of the file");
    if (to > size_) return Fail("skip of the " + std::string(block) + " ends past the end of the file");
    pos_ = to;
    return true;
  }

  // --- Read-ahead ---------------------------------------------------------------
  // While one lives, the source reads only the bytes asked for (when held is
  // set): a load that may skip blocks ahead holds it until they are behind
  // it, so that no skipped byte is ever read.
  class ReadAheadHold {
   public:
    ReadAheadHold(FieldReader& reader, bool held) : src_(reader.src_), held_(held) {
      if (held_) src_.SetReadAhead(false);
    }
    ~ReadAheadHold() {
      if (held_) src_.SetReadAhead(true);
    }
    ReadAheadHold(const ReadAheadHold&) = delete;
    ReadAheadHold& operator=(const ReadAheadHold&) = delete;

   private:
    ByteSource& src_;
    bool held_;
  };

 private:
  // Strings up to this long are charged with the record that holds them.
  static constexpr int32_t kShortString = 256;

  static std::string ToText(int64_t v) { return Decimal(v); }
  static std::string ToText(const std::string& v) { return v; }
  static std::string ToText(const char* v) { return v; }

  bool FailCount(std::string_view field, int64_t count) {
    if (count < 0) return Fail("negative " + std::string(field) + " " + Decimal(count));
    return Fail(std::string(field) + " " + Decimal(count) + " does not fit in the " + Decimal(Left()) +
                " bytes left");
  }

  bool InWindow(int64_t n) const { return pos_ >= windowStart_ && pos_ + n <= windowEnd_; }

  // What the source holds in memory from the current offset on; small
  // fields are copied from there without a call to the source.
  void NewWindow() {
    const std::span<const uint8_t> w = src_.Buffered(pos_);
    window_ = w.data();
    windowStart_ = pos_;
    windowEnd_ = pos_ + static_cast<int64_t>(w.size());
  }

  ByteSource& src_;
  int64_t size_;
  int64_t pos_ = 0;
  std::string_view path_;
  bool nativePath_;
  const LogLine* trace_;
  std::string description_;
  int64_t budget_;
  int64_t claimed_ = 0;
  std::vector<uint8_t> scratch_;
  const uint8_t* window_ = nullptr;
  int64_t windowStart_ = 0;
  int64_t windowEnd_ = 0;
};

}  // namespace vellmark
