#include "analysis/texture_memory.h"

#include <algorithm>
#include <unordered_set>

#include "util/misc.h"

namespace vellmark {

TextureLookup::TextureLookup(const FileSystem& fs, std::string modRoot)
    : fs_(fs), root_(std::move(modRoot)) {}

std::optional<int64_t> TextureLookup::Find(std::string_view mapText) {
  if (auto it = found_.find(mapText); it != found_.end()) return it->second;
  const std::optional<int64_t> size = Resolve(mapText);
  found_.emplace(std::string(mapText), size);
  return size;
}

TextureLookup::Listing& TextureLookup::ListingOf(const std::string& folder) {
  std::unique_ptr<Listing>& slot = listings_[folder];
  if (!slot) {
    slot = std::make_unique<Listing>();
    if (auto entries = fs_.ListFolder(folder)) {
      slot->ok = true;
      slot->entries = std::move(*entries);
    }
  }
  return *slot;
}

const DirEntry* TextureLookup::Match(Listing& listing, std::string_view name) {
  const auto& entries = listing.entries;
  auto it = std::lower_bound(entries.begin(), entries.end(), name,
                             [](const DirEntry& e, std::string_view n) { return e.name < n; });
  if (it != entries.end() && it->name == name) return &*it;
  if (!listing.indexed) {
    for (size_t i = 0; i < entries.size(); ++i) listing.byLower.emplace(LowerAscii(entries[i].name), i);
    listing.indexed = true;
  }
  auto hit = listing.byLower.find(LowerAscii(name));
  return hit == listing.byLower.end() ? nullptr : &entries[hit->second];
}

std::optional<int64_t> TextureLookup::Resolve(std::string_view text) {
  if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
  if (text.back() == '\\' || text.back() == '/') return std::nullopt;

  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  if (parts.empty()) return std::nullopt;

  std::string path = root_;
  if (fs_.IgnoresCase()) {
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) path += '\\';
      path += parts[i];
    }
  } else {
    for (size_t i = 0; i < parts.size(); ++i) {
      const bool last = i + 1 == parts.size();
      Listing& listing = ListingOf(path);
      const DirEntry* entry = listing.ok ? Match(listing, parts[i]) : nullptr;
      if (listing.ok && entry == nullptr) return std::nullopt;
      if (entry != nullptr) {
        if (last ? entry->kind != EntryKind::File : entry->kind != EntryKind::Folder) return std::nullopt;
        path += entry->name;
      } else {
        path += parts[i];  // an unreadable folder: try the name as written
      }
      if (!last) path += '\\';
    }
  }
  // Texts that differ in case or separators often resolve to the same file:
  // each file found is queried once per run.
  if (auto it = byPath_.find(path); it != byPath_.end()) return it->second;
  const std::optional<FileInfo> info = fs_.Stat(path);
  std::optional<int64_t> size;
  if (info && info->kind == EntryKind::File && !info->hidden) size = info->length;
  byPath_.emplace(std::move(path), size);
  return size;
}

int64_t GetTexMem(const MeshState& mesh, TextureLookup& lookup) {
  if (!mesh.MeshLoaded) return -1;
  // A mesh names a handful of paths, often the same ones again: a linear
  // search of the few seen so far beats hashing them. Past a few dozen, a
  // set keeps meshes with thousands of maps linear.
  constexpr size_t kLinearLimit = 32;
  std::vector<const std::string*> distinct;
  distinct.reserve(kLinearLimit);
  std::unordered_set<std::string_view> seen;
  for (const Geom& geom : mesh.geoms) {
    for (const Lod& lod : geom.lods) {
      for (const Mat& mat : lod.mats) {
        for (const std::string& map : mat.maps) {
          if (distinct.size() < kLinearLimit) {
            if (std::none_of(distinct.begin(), distinct.end(),
                             [&](const std::string* d) { return *d == map; })) {
              distinct.push_back(&map);
            }
            continue;
          }
          if (seen.empty()) {
            for (const std::string* d : distinct) seen.insert(*d);
          }
          if (seen.insert(map).second) distinct.push_back(&map);
        }
      }
    }
  }
  int64_t sum = 0;
  for (const std::string* map : distinct) {
    if (const std::optional<int64_t> size = lookup.Find(*map)) sum += *size;
  }
  return sum;
}

}  // namespace vellmark
