#pragma once
// Small zip archives written in a test: stored entries, each with its
// CRC-32, or with a wrong one where a test asks for it; past 65,535
// entries with a ZIP64 end record.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/zip_archive.h"

namespace vellmark::testing {

struct ZipEntrySpec {
  std::string name;  // as the archive stores it ("objects/a.staticmesh")
  std::vector<uint8_t> data;
  std::optional<uint32_t> crc;  // set: stored instead of the true CRC-32
};

inline std::vector<uint8_t> StoredZip(const std::vector<ZipEntrySpec>& entries) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> directory;
  const auto put16 = [](std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
  };
  const auto put32 = [&](std::vector<uint8_t>& v, uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
  };
  for (const ZipEntrySpec& e : entries) {
    const uint32_t crc = e.crc.value_or(ZipCrc32(0, e.data.data(), e.data.size()));
    const auto size = static_cast<uint32_t>(e.data.size());
    const auto offset = static_cast<uint32_t>(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0);  // flags
    put16(out, 0);  // stored
    put32(out, 0);  // time and date
    put32(out, crc);
    put32(out, size);
    put32(out, size);
    put16(out, static_cast<uint32_t>(e.name.size()));
    put16(out, 0);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), e.data.begin(), e.data.end());

    put32(directory, 0x02014b50);
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, crc);
    put32(directory, size);
    put32(directory, size);
    put16(directory, static_cast<uint32_t>(e.name.size()));
    put16(directory, 0);  // extra
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory.insert(directory.end(), e.name.begin(), e.name.end());
  }
  const auto directoryStart = static_cast<uint32_t>(out.size());
  out.insert(out.end(), directory.begin(), directory.end());
  if (entries.size() > 0xFFFF) {
    // More entries than the end record counts: a ZIP64 end record and its
    // locator carry the count, and the end record says 0xFFFF.
    const auto put64 = [&](std::vector<uint8_t>& v, uint64_t x) {
      put32(v, static_cast<uint32_t>(x));
      put32(v, static_cast<uint32_t>(x >> 32));
    };
    const uint64_t end64 = out.size();
    put32(out, 0x06064b50);
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, entries.size());
    put64(out, entries.size());
    put64(out, directory.size());
    put64(out, directoryStart);
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, end64);
    put32(out, 1);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0xFFFF);
    put16(out, 0xFFFF);
    put32(out, static_cast<uint32_t>(directory.size()));
    put32(out, directoryStart);
    put16(out, 0);
    return out;
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, static_cast<uint32_t>(directory.size()));
  put32(out, directoryStart);
  put16(out, 0);
  return out;
}

}  // namespace vellmark::testing
