#include "analysis/texture_memory.h"

#include <algorithm>
#include <unordered_set>

#include "util/text.h"

namespace vellmark {

TextureLookup::TextureLookup(const FileSystem& fs, std::string modRoot, size_t cacheLimit)
    : fs_(fs), root_(std::move(modRoot)), cacheLimit_(cacheLimit) {}

std::optional<int64_t> TextureLookup::Find(std::string_view mapText) {
  std::lock_guard lock(mutex_);
  if (auto it = found_.find(mapText); it != found_.end()) return it->second;
  // Between lookups no pointer into the caches is held, so they may all go.
  if (CachedEntries() >= cacheLimit_) ClearCaches();
  std::optional<int64_t> size = Resolve(mapText);
  if (!size && fallback_) size = fallback_(mapText);
  found_.emplace(std::string(mapText), size);
  return size;
}

void TextureLookup::ClearCaches() {
  found_.clear();
  byEntry_.clear();
  byPath_.clear();
  folders_.clear();
  listings_.clear();
}

TextureLookup::Listing& TextureLookup::ListingOf(const std::string& folder) {
  std::unique_ptr<Listing>& slot = listings_[folder];
  if (!slot) {
    slot = std::make_unique<Listing>();
    if (auto entries = fs_.ListFolderWithLengths(folder)) {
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

std::optional<TextureLookup::Folder> TextureLookup::ResolveFolder(std::span<const std::string_view> parts) {
  std::string path = root_;
  for (const std::string_view part : parts) {
    Listing& listing = ListingOf(path);
    const DirEntry* entry = listing.ok ? Match(listing, part) : nullptr;
    if (listing.ok && entry == nullptr) return std::nullopt;
    if (entry != nullptr) {
      if (entry->kind != EntryKind::Folder) return std::nullopt;
      path += entry->name;
    } else {
      path += part;  // an unreadable folder: try the name as written
    }
    path += '\\';
  }
  Listing* listing = &ListingOf(path);
  return Folder{std::move(path), listing};
}

std::optional<int64_t> TextureLookup::Resolve(std::string_view text) {
  if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
  if (text.back() == '\\' || text.back() == '/') return std::nullopt;

  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != '\\' && text[end] != '/') ++end;
    const std::string_view part = text.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  if (parts.empty()) return std::nullopt;

  std::string path;
  if (fs_.IgnoresCase()) {
    path = root_;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) path += '\\';
      path += parts[i];
    }
  } else {
    // Many texts name the same folders: each folder path, as written, is
    // resolved once per run and its result reused.
    std::string key;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      key += parts[i];
      key += '/';
    }
    auto [hit, fresh] = folders_.try_emplace(std::move(key));
    if (fresh) hit->second = ResolveFolder(std::span(parts).first(parts.size() - 1));
    if (!hit->second) return std::nullopt;
    const Folder& folder = *hit->second;
    const DirEntry* entry = folder.listing->ok ? Match(*folder.listing, parts.back()) : nullptr;
    if (folder.listing->ok && entry == nullptr) return std::nullopt;
    if (entry != nullptr) {
      if (entry->kind != EntryKind::File) return std::nullopt;
      if (entry->hidden) return std::nullopt;
      // The listing gave the length where it could; otherwise each file
      // found is queried once per run, as texts that differ in case or
      // separators often name the same file.
      if (entry->length >= 0) return entry->length;
      auto [known, first] = byEntry_.try_emplace(entry);
      if (first) known->second = Length(folder.path + entry->name);
      return known->second;
    }
    path = folder.path + std::string(parts.back());  // an unreadable folder: the name as written
  }
  auto [known, first] = byPath_.try_emplace(std::move(path));
  if (first) known->second = Length(known->first);
  return known->second;
}

std::optional<int64_t> TextureLookup::Length(const std::string& path) const {
  const std::optional<FileInfo> info = fs_.Stat(path);
  if (!info || info->kind != EntryKind::File || info->hidden) return std::nullopt;
  return info->length;
}

int64_t GetTexMem(const MeshState& mesh, TextureLookup& lookup, TextureTally* tally) {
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
  if (tally != nullptr) *tally = TextureTally{static_cast<int32_t>(distinct.size()), 0, {}};
  int64_t sum = 0;
  for (const std::string* map : distinct) {
    if (const std::optional<int64_t> size = lookup.Find(*map)) {
      sum += *size;
      if (tally != nullptr) ++tally->found;
    } else if (tally != nullptr) {
      tally->missing.push_back(*map);
    }
  }
  return sum;
}

}  // namespace vellmark
