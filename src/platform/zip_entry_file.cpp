// Reading one entry of a zip archive: stored bytes in place, deflated ones
// through zlib, and the CRC-32 of what was produced in order.

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "platform/zip_archive.h"
#include "util/text.h"

namespace vellmark {
namespace {

// A count of bytes, which the entry's stated size (at most INT64_MAX) bounds.
std::string Count(uint64_t v) { return Decimal(static_cast<int64_t>(v)); }

// Fills the digits from the last one back, four bits at a time, so the leading zeros stay:
// 0xff00ff gives "00ff00ff".
std::string Hex8(uint32_t v) {
  static const char digits[] = "0123456789abcdef";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = digits[v & 15];
  return out;
}

}  // namespace

// Progress through one entry. produced and crc move together, so crc is at any moment the check
// sum of bytes 0 to produced. The next compressed byte inflate will take lies at dataStart +
// consumed - zs.avail_in, because consumed counts whole buffers as soon as they are read.
struct ZipEntryFile::State {
  std::shared_ptr<InputFile> archive;
  uint64_t dataStart = 0;       // archive offset of the entry's data
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  uint32_t storedCrc = 0;
  bool deflated = false;
  // Bytes produced in order from 0, and their CRC-32.
  uint64_t produced = 0;
  uint32_t crc = 0;
  bool checked = false;  // the CRC (and the stream's end) were checked
  // Inflate state.
  z_stream zs{};
  // Set only after inflateInit2 succeeded; it tells whether inflateEnd is due.
  bool zsReady = false;
  bool streamEnded = false;
  uint64_t consumed = 0;  // compressed bytes handed to inflate
  std::unique_ptr<uint8_t[]> in;
  static constexpr size_t kIn = 64 * 1024;
};

uint32_t ZipCrc32(uint32_t crc, const void* data, size_t n) {
  const auto* p = static_cast<const Bytef*>(data);
  while (n > 0) {
    // zlib takes a uInt length, which can be narrower than size_t, so long buffers go in pieces of
    // at most 1 GiB, each continuing the sum of the one before.
    const uInt step = static_cast<uInt>(std::min<size_t>(n, 1u << 30));
    crc = static_cast<uint32_t>(crc32(crc, p, step));
    p += step;
    n -= step;
  }
  return crc;
}

ZipEntryFile::ZipEntryFile(std::shared_ptr<InputFile> archive, uint64_t dataStart, uint64_t compressedSize,
                           uint64_t size, uint32_t crc, bool deflated)
    : s_(std::make_unique<State>()) {
  s_->archive = std::move(archive);
  s_->dataStart = dataStart;
  s_->compressedSize = compressedSize;
  s_->size = size;
  s_->storedCrc = crc;
  s_->deflated = deflated;
}

ZipEntryFile::~ZipEntryFile() {
  if (s_->zsReady) inflateEnd(&s_->zs);
}

int64_t ZipEntryFile::Length() const { return static_cast<int64_t>(s_->size); }

bool ZipEntryFile::Deflated() const { return s_->deflated; }

bool ZipEntryFile::ExtraBytesCostMore() const { return !s_->deflated; }

bool ZipEntryFile::Fail(std::string reason, int64_t offset) {
  error_ = std::move(reason);
  errorOffset_ = offset;
  return false;
}

// Cuts the read at the entry's end: with a size of 100, 50 bytes asked for at offset 90 give 10,
// and a read at 100 gives 0. A negative argument returns -1 without setting Error(); a failure in
// Produce sets it.
int64_t ZipEntryFile::ReadAt(int64_t offset, void* dst, int64_t n) {
  if (offset < 0 || n < 0) return -1;
  const uint64_t at = static_cast<uint64_t>(offset);
  if (at >= s_->size || n == 0) return 0;
  const int64_t count = static_cast<int64_t>(std::min<uint64_t>(static_cast<uint64_t>(n), s_->size - at));
  if (!Produce(offset, static_cast<uint8_t*>(dst), count)) return -1;
  return count;
}

bool ZipEntryFile::Produce(int64_t offset, uint8_t* dst, int64_t n) {
  State& s = *s_;
  const uint64_t at = static_cast<uint64_t>(offset);
  if (!s.deflated) {
    if (!ReadStored(offset, dst, n)) return false;
    // Only a read that starts exactly where the last counted one ended extends the check sum.
    // After bytes 0 to 99, a read at 200 is served but leaves produced at 100, so the CRC stays
    // unchecked until the gap is read or Verify fills it.
    if (at == s.produced) {
      s.crc = ZipCrc32(s.crc, dst, static_cast<size_t>(n));
      s.produced += static_cast<uint64_t>(n);
      if (s.produced == s.size) return CheckEnd();
    }
    return true;
  }
  // An inflate stream only runs forward, so going back means starting at byte 0 again; reading a
  // large entry backwards inflates its beginning many times.
  if (at < s.produced && !Restart()) return false;
  // Inflate up to offset without keeping it.
  if (s.produced < at) {
    uint8_t scratch[16 * 1024];
    while (s.produced < at) {
      const int64_t step = static_cast<int64_t>(std::min<uint64_t>(sizeof scratch, at - s.produced));
      if (!Inflate(scratch, step)) return false;
    }
  }
  return Inflate(dst, n);
}

bool ZipEntryFile::ReadStored(int64_t offset, uint8_t* dst, int64_t n) {
  const uint64_t from = s_->dataStart + static_cast<uint64_t>(offset);
  const int64_t got = s_->archive->ReadAt(static_cast<int64_t>(from), dst, n);
  // A short read counts as a failure too. The offset reported is the first byte not obtained: from
  // + got, or from itself when got is negative.
  if (got != n) {
    return Fail(got < 0 ? "the archive could not be read" : "the archive ends inside the entry's data",
                static_cast<int64_t>(from + static_cast<uint64_t>(std::max<int64_t>(got, 0))));
  }
  return true;
}

// Returns to the state before the first byte, including checked, so the CRC is verified anew on
// the next full pass. The stream itself is set up again by StartInflate at the next Inflate; the
// input buffer is kept for it.
bool ZipEntryFile::Restart() {
  State& s = *s_;
  if (s.zsReady) inflateEnd(&s.zs);
  s.zs = z_stream{};
  s.zsReady = false;
  s.streamEnded = false;
  s.consumed = 0;
  s.produced = 0;
  s.crc = 0;
  s.checked = false;
  return true;
}

// Hands inflate the next stretch of compressed data.
bool ZipEntryFile::Refill() {
  State& s = *s_;
  // Cannot wrap below zero, since each refill is capped at what remains: 150000 compressed bytes
  // arrive as 65536, 65536 and 18928.
  const uint64_t remaining = s.compressedSize - s.consumed;
  const int64_t from = static_cast<int64_t>(s.dataStart + s.consumed);
  if (remaining == 0) {
    return Fail("compressed data ends after " + Count(s.produced) + " of the entry's " + Count(s.size) +
                    " bytes, inside its deflate stream",
                from);
  }
  const int64_t want = static_cast<int64_t>(std::min<uint64_t>(remaining, State::kIn));
  if (s.archive->ReadAt(from, s.in.get(), want) != want) return Fail("the archive ends inside the entry's data", from);
  // Counted only after the whole stretch was read, so a failed read leaves the position unchanged.
  s.consumed += static_cast<uint64_t>(want);
  s.zs.next_in = s.in.get();
  s.zs.avail_in = static_cast<uInt>(want);
  return true;
}

// Inflates exactly n bytes into dst, continuing the stream.
bool ZipEntryFile::StartInflate() {
  State& s = *s_;
  if (s.zsReady) return true;
  s.zs = z_stream{};
  // Negative window bits select raw deflate: zip entries carry no zlib header or trailer, and with
  // positive bits inflate would reject the first bytes.
  if (inflateInit2(&s.zs, -MAX_WBITS) != Z_OK) {
    return Fail("inflate could not start", static_cast<int64_t>(s.dataStart));
  }
  s.zsReady = true;
  if (!s.in) s.in = std::make_unique<uint8_t[]>(State::kIn);
  return true;
}

// Loops until n bytes are out, refilling whenever the input runs dry. Reaching the entry's size
// runs CheckEnd, so the read that delivers the last byte fails when the check sum is wrong.
bool ZipEntryFile::Inflate(uint8_t* dst, int64_t n) {
  State& s = *s_;
  if (!StartInflate()) return false;
  int64_t left = n;
  while (left > 0) {
    // The stream finished although bytes are still wanted: the entry states a larger size than its
    // data holds.
    if (s.streamEnded) {
      return Fail("deflate data ends after " + Count(s.produced) + " of the entry's " + Count(s.size) + " bytes",
                  static_cast<int64_t>(s.dataStart + s.consumed));
    }
    if (s.zs.avail_in == 0 && !Refill()) return false;
    const uInt step = static_cast<uInt>(std::min<int64_t>(left, 1 << 30));
    s.zs.next_out = dst;
    s.zs.avail_out = step;
    const int rc = inflate(&s.zs, Z_NO_FLUSH);
    const uInt made = step - s.zs.avail_out;
    // Z_BUF_ERROR is tolerated when the call still made output. Z_OK with no output is fine as
    // well: the input was used up, and the next round refills it.
    if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && made > 0)) {
      // Takes back the bytes inflate has not used: with data at 1000, 65536 consumed and 536 left
      // over, the damage is reported at 66000.
      const int64_t where = static_cast<int64_t>(s.dataStart + s.consumed - s.zs.avail_in);
      return Fail(std::string("deflate data is damaged: ") + (s.zs.msg ? s.zs.msg : "error " + Decimal(rc)), where);
    }
    s.crc = ZipCrc32(s.crc, dst, made);
    s.produced += made;
    dst += made;
    left -= made;
    if (rc == Z_STREAM_END) s.streamEnded = true;
  }
  if (s.produced == s.size) return CheckEnd();
  return true;
}

// At the entry's end: the CRC matches, and a deflate stream ends here.
bool ZipEntryFile::CheckEnd() {
  State& s = *s_;
  if (s.checked) return true;
  // All the bytes can be out while the stream's end code is still unread, perhaps in the next
  // refill. An empty deflated entry arrives here with no stream started, hence StartInflate.
  if (s.deflated && !s.streamEnded) {
    if (!StartInflate()) return false;
    // One more call must end the stream without producing anything.
    uint8_t extra[1];
    for (;;) {
      if (s.zs.avail_in == 0 && !Refill()) return false;
      s.zs.next_out = extra;
      s.zs.avail_out = 1;
      const int rc = inflate(&s.zs, Z_NO_FLUSH);
      // Tested before rc, because a surplus byte can come out in the same call that returns
      // Z_STREAM_END.
      if (s.zs.avail_out == 0) {
        return Fail("deflate data inflates to more than the entry's " + Count(s.size) + " bytes",
                    static_cast<int64_t>(s.dataStart + s.consumed - s.zs.avail_in));
      }
      if (rc == Z_STREAM_END) {
        s.streamEnded = true;
        break;
      }
      if (rc != Z_OK && rc != Z_BUF_ERROR) {
        return Fail(std::string("deflate data is damaged: ") + (s.zs.msg ? s.zs.msg : "error " + Decimal(rc)),
                    static_cast<int64_t>(s.dataStart + s.consumed - s.zs.avail_in));
      }
    }
  }
  // A mismatch leaves checked false, so a later Verify reports it again.
  if (s.crc != s.storedCrc) {
    return Fail("CRC-32 mismatch: stored " + Hex8(s.storedCrc) + ", computed " + Hex8(s.crc),
                static_cast<int64_t>(s.dataStart));
  }
  s.checked = true;
  return true;
}

bool ZipEntryFile::Verify(bool readRest) {
  State& s = *s_;
  if (!readRest && !s.deflated && s.produced < s.size) return true;
  uint8_t scratch[16 * 1024];
  // Asking at s.produced keeps every step in order, so the work resumes where earlier reads
  // stopped and nothing is inflated twice.
  while (s.produced < s.size) {
    const int64_t step = static_cast<int64_t>(std::min<uint64_t>(sizeof scratch, s.size - s.produced));
    if (!Produce(static_cast<int64_t>(s.produced), scratch, step)) return false;
  }
  // Needed after the loop too: an empty entry never enters it, and one read to its end before
  // returns at once if already checked.
  return CheckEnd();
}

}  // namespace vellmark
