#include "analysis/texture_memory.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <shared_mutex>

#include "util/number.h"
#include "util/path.h"
#include "util/text.h"

namespace vellmark {

TextureLookup::TextureLookup(const FileSystem& fs, std::string modRoot, size_t cacheLimit, size_t heldLimit)
    : fs_(fs), root_(std::move(modRoot)), links_(fs, root_), cacheLimit_(cacheLimit), heldLimit_(heldLimit) {
  if (heldLimit_ > 0) rootHeld_ = fs_.HoldFolder(root_);
}

std::optional<int64_t> TextureLookup::Find(std::string_view mapText) {
  const std::optional<TextureFile> file = FindTexture(mapText);
  if (!file) return std::nullopt;
  return file->length;
}

std::optional<TextureFile> TextureLookup::FindTexture(std::string_view mapText) {
  NamedTexture texture;
  texture.map = mapText;
  FindTextures(std::span(&texture, 1));
  return texture.file;
}

namespace {

// A map text that found a file, and its key.
struct Spelling {
  std::string text;
  std::string key;
};

std::shared_ptr<const Spelling> MakeSpelling(std::string_view text) {
  return std::make_shared<const Spelling>(Spelling{std::string(text), GamePathKey(text)});
}

// What a found text's file is once its slot is read: a listed file gone
// before it could be opened is not found after all.
template <class Found, class Slot>
std::optional<TextureFile> FileOf(const Found& found, const Slot& slot, int64_t lengthOnOpen, bool withFacts) {
  const int64_t length = found.length != lengthOnOpen ? found.length : slot.length;
  if (length == lengthOnOpen) return std::nullopt;
  if (!withFacts) return TextureFile{length, slot.header};
  return TextureFile{length, slot.header, slot.facts, found.spelling, found.key};
}

}  // namespace

void TextureLookup::FindTextures(std::span<NamedTexture> textures, bool withFacts) {
  // Each text is settled (its file set), waits for its header to be read,
  // or is not cached yet. What the waiting ones led to is kept, on the
  // stack for a mesh's usual few (the fallback may look up texts of its own
  // meanwhile), and only for those: a mesh naming 300,000 missing textures
  // costs a byte for each here. The slots it holds keep the headers alive
  // should the caches be emptied.
  enum State : uint8_t { kSettled, kHeaderToRead, kNotCached };
  constexpr size_t kOnStack = 32;
  std::array<std::pair<size_t, Found>, kOnStack> waitingHere;
  size_t waitingHereCount = 0;
  std::vector<std::pair<size_t, Found>> waitingMore;
  std::array<uint8_t, kOnStack> stateHere;
  std::vector<uint8_t> stateMore;
  const bool onStack = textures.size() <= kOnStack;
  if (!onStack) stateMore.resize(textures.size());
  const std::span<uint8_t> state = onStack ? std::span(stateHere).first(textures.size()) : std::span(stateMore);
  // Settles text i on what it led to, when it can without reading.
  const auto take = [&](size_t i, const std::optional<Found>& found) {
    state[i] = kSettled;
    textures[i].file.reset();
    if (!found) return;
    if (!found->header) {
      textures[i].file = withFacts ? TextureFile{found->length, nullptr, found->facts, found->spelling, found->key}
                                   : TextureFile{found->length, nullptr};
    } else if (found->header->read.load(std::memory_order_acquire)) {
      textures[i].file = FileOf(*found, *found->header, kLengthOnOpen, withFacts);
    } else {
      if (waitingHereCount < kOnStack) waitingHere[waitingHereCount++] = {i, *found};
      else waitingMore.emplace_back(i, *found);
      state[i] = kHeaderToRead;
    }
  };
  bool missed = false;
  {
    std::shared_lock lock(mutex_, std::defer_lock);
    LockSpinningFirst(lock);
    for (size_t i = 0; i < textures.size(); ++i) {
      Shard& shard = ShardOf(textures[i].map);
      std::shared_lock inShard(shard.mutex, std::defer_lock);
      LockSpinningFirst(inShard);
      if (auto it = shard.found.find(textures[i].map); it != shard.found.end()) {
        take(i, it->second);
      } else {
        state[i] = kNotCached;
        missed = true;
      }
    }
  }
  // The texts not cached are resolved a batch at a time, under the shared
  // lock as far as the caches know already what they lead to (most name a
  // folder listed before): their new slots and texts are made with no lock
  // held, then put in under the shared lock again, each in its shard. A
  // text that needs the caches changed (a folder not listed yet, a link to
  // resolve, an archive to look in) is resolved in an exclusive turn, as is
  // a batch resolved before the caches were emptied (generation_).
  struct Pending {
    size_t index = 0;
    bool known = false;  // resolved from what the caches held
    std::optional<int64_t> size;
    std::string path;
    InListing in;
    std::shared_ptr<HeaderSlot> slot;  // the file's, or one made for it
    // With facts, the text with its key in one object (a row holds one
    // count for both, and the scanning thread's counts need not key it
    // again).
    std::shared_ptr<const Spelling> spelled;
  };
  // A found text's spelling and key, made with facts only; the key's bytes
  // count with the texts'.
  const auto spell = [&](Found& found, std::shared_ptr<const Spelling> spelled, std::string_view mapText) {
    if (!withFacts) return size_t{0};
    if (!spelled) spelled = MakeSpelling(mapText);
    found.key = &spelled->key;
    found.spelling = std::shared_ptr<const std::string>(spelled, &spelled->text);
    return found.key->size();
  };
  const auto put = [&](const Pending& p, std::optional<Found> found, size_t keyBytes) {
    const std::string_view mapText = textures[p.index].map;
    Shard& shard = ShardOf(mapText);
    std::unique_lock inShard(shard.mutex, std::defer_lock);
    LockSpinningFirst(inShard);
    // Another thread may have put it in meanwhile: the same answer.
    auto [it, fresh] = shard.found.try_emplace(std::string(mapText), std::move(found));
    if (fresh) {
      shardEntries_.fetch_add(1, std::memory_order_relaxed);
      cachedTextBytes_.fetch_add(mapText.size() + keyBytes, std::memory_order_relaxed);
    }
    take(p.index, it->second);
  };
  size_t next = 0;
  while (missed) {
    std::array<Pending, kOnStack> batch;
    size_t count = 0;
    uint64_t generation = 0;
    {
      std::shared_lock lock(mutex_, std::defer_lock);
      LockSpinningFirst(lock);
      generation = generation_;
      for (; next < textures.size() && count < kOnStack; ++next) {
        if (state[next] != kNotCached) continue;
        Pending& p = batch[count++];
        p.index = next;
        bool needsChange = false;
        p.size = Resolve(textures[next].map, p.path, p.in, &needsChange);
        p.known = !needsChange && (p.size || !fallback_);
        if (p.known && p.size) {
          Shard& shard = ShardOf(p.path);
          std::shared_lock inShard(shard.mutex, std::defer_lock);
          LockSpinningFirst(inShard);
          if (auto it = shard.headers.find(p.path); it != shard.headers.end()) p.slot = it->second;
        }
      }
    }
    while (next < textures.size() && state[next] != kNotCached) ++next;
    missed = next < textures.size();
    for (size_t k = 0; k < count; ++k) {
      Pending& p = batch[k];
      if (!p.known || !p.size) continue;
      if (!p.slot) p.slot = NewSlot(p.path);
      if (withFacts) p.spelled = MakeSpelling(textures[p.index].map);
    }
    bool turn = false;  // an exclusive turn is needed
    {
      std::shared_lock lock(mutex_, std::defer_lock);
      LockSpinningFirst(lock);
      for (size_t k = 0; k < count; ++k) {
        Pending& p = batch[k];
        // Caches full are emptied in an exclusive turn, before the text that
        // found them so is put in. (A text found keeps its key beside it,
        // at most as long.)
        if (!p.known || generation != generation_ || CachesFull(2 * textures[p.index].map.size())) {
          p.known = false;
          turn = true;
          continue;
        }
        std::optional<Found> found;
        size_t keyBytes = 0;
        if (p.size) {
          found = Found{*p.size, SlotOf(p.path, p.in, std::move(p.slot), true)};
          keyBytes = spell(*found, std::move(p.spelled), textures[p.index].map);
        }
        put(p, std::move(found), keyBytes);
      }
    }
    if (!turn) continue;
    std::unique_lock lock(mutex_, std::defer_lock);
    LockSpinningFirst(lock);
    for (size_t k = 0; k < count; ++k) {
      Pending& p = batch[k];
      if (p.known) continue;
      const std::string_view mapText = textures[p.index].map;
      // Another thread may have looked it up meanwhile.
      Shard& shard = ShardOf(mapText);
      if (auto it = shard.found.find(mapText); it != shard.found.end()) {
        take(p.index, it->second);
        continue;
      }
      // Between lookups no pointer into the caches is held, so they may all
      // go; a slot a thread still reads stays alive through its owner.
      if (CachesFull(2 * mapText.size())) ClearCaches();
      p.path.clear();
      p.in = InListing{};
      std::optional<Found> found;
      if (const std::optional<int64_t> size = Resolve(mapText, p.path, p.in)) {
        found = Found{*size, SlotOf(p.path, p.in)};
      } else if (fallback_) {
        // Found in an archive the mod mounts: its header is not the checks'.
        if (std::optional<TextureFile> mounted = fallback_(mapText)) {
          found = Found{mounted->length, nullptr, std::move(mounted->facts)};
        }
      }
      const size_t keyBytes = found ? spell(*found, std::move(p.spelled), mapText) : 0;
      put(p, std::move(found), keyBytes);
    }
  }
  const auto readHeader = [&](const std::pair<size_t, Found>& waiting) {
    HeaderSlot& slot = *waiting.second.header;
    if (!slot.read.load(std::memory_order_acquire)) {
      const std::lock_guard reading(slot.reading);
      if (!slot.read.load(std::memory_order_relaxed)) {
        ReadHeader(slot);
        slot.read.store(true, std::memory_order_release);
      }
    }
    textures[waiting.first].file = FileOf(waiting.second, slot, kLengthOnOpen, withFacts);
  };
  for (size_t k = 0; k < waitingHereCount; ++k) readHeader(waitingHere[k]);
  for (const auto& waiting : waitingMore) readHeader(waiting);
}

std::shared_ptr<TextureLookup::HeaderSlot> TextureLookup::NewSlot(const std::string& path) const {
  auto slot = std::make_shared<HeaderSlot>();
  slot->path = path;
  slot->place = path.starts_with(root_) ? path.substr(root_.size()) : path;
  return slot;
}

std::shared_ptr<TextureLookup::HeaderSlot> TextureLookup::SlotOf(const std::string& path, const InListing& in,
                                                                 std::shared_ptr<HeaderSlot> made, bool locked) {
  Shard& shard = ShardOf(path);
  std::unique_lock inShard(shard.mutex, std::defer_lock);
  if (locked) LockSpinningFirst(inShard);
  auto [it, fresh] = shard.headers.try_emplace(path);
  std::shared_ptr<HeaderSlot>& slot = it->second;
  if (fresh) {
    shardEntries_.fetch_add(1, std::memory_order_relaxed);
    slot = made && made->path == path ? std::move(made) : NewSlot(path);
    // Only a fresh slot takes its folder: one found before may be being
    // read now. The listings let go of their folders in exclusive turns.
    if (in.listing != nullptr && in.listing->held) {
      slot->folder = in.listing->held;
      slot->nameAt = in.nameAt;
      Used(*in.listing);
    }
  }
  return slot;
}

void TextureLookup::ReadHeader(HeaderSlot& slot) const {
  std::string error;
  std::shared_ptr<const HeldFolder> folder = slot.folder.lock();
  std::string_view name = std::string_view(slot.path).substr(slot.nameAt);
  if (!folder && rootHeld_ && slot.path.starts_with(root_)) {
    folder = rootHeld_;
    name = slot.place;
  }
  const std::unique_ptr<InputFile> in = fs_.OpenReadIn(folder.get(), name, slot.path, error);
  if (!in) {
    // Found but not to be opened (access refused): its length still counts.
    const std::optional<FileInfo> info = fs_.StatIn(folder.get(), name, slot.path);
    if (info && info->kind == EntryKind::File && !info->hidden) slot.length = info->length;
  } else {
    slot.length = in->Length();
    uint8_t bytes[kDdsDx10HeaderBytes];
    const int64_t n = in->ReadAt(0, bytes, kDdsDx10HeaderBytes);
    if (n >= 0) {
      slot.header =
          std::make_shared<const DdsHeader>(ParseDdsHeader(std::span<const uint8_t>(bytes, static_cast<size_t>(n))));
    }
  }
  slot.facts = std::make_shared<const TextureFacts>(TextureFacts{slot.place, slot.header, false});
}

void TextureLookup::ClearCaches() {
  ++generation_;
  cachedTextBytes_ = 0;
  shardEntries_ = 0;
  for (Shard& shard : shards_) {
    shard.found.clear();
    shard.headers.clear();
  }
  byEntry_.clear();
  byPath_.clear();
  folders_.clear();
  heldOrder_.clear();
  listings_.clear();
}

TextureLookup::Listing& TextureLookup::ListingOf(const std::string& folder) {
  std::unique_ptr<Listing>& slot = listings_[folder];
  if (!slot) {
    slot = std::make_unique<Listing>();
    std::optional<std::vector<DirEntry>> entries;
    if (heldLimit_ > 0) {
      // The one last used longest ago lets go first, so that no more than
      // heldLimit are ever held.
      if (heldOrder_.size() >= heldLimit_) {
        heldOrder_.back()->held.reset();
        heldOrder_.pop_back();
      }
      entries = fs_.ListFolderHeld(folder, slot->held);
    } else {
      entries = fs_.ListFolder(folder);
    }
    if (entries) {
      slot->ok = true;
      slot->entries = std::move(*entries);
    }
    if (slot->held) {
      heldOrder_.push_front(slot.get());
      slot->heldAt = heldOrder_.begin();
    }
  }
  return *slot;
}

void TextureLookup::Used(Listing& listing) {
  const std::lock_guard order(heldOrderLock_);
  if (listing.held) heldOrder_.splice(heldOrder_.begin(), heldOrder_, listing.heldAt);
}

const DirEntry* TextureLookup::Match(Listing& listing, std::string_view name, bool* needsChange) {
  const auto& entries = listing.entries;
  auto it = std::lower_bound(entries.begin(), entries.end(), name,
                             [](const DirEntry& e, std::string_view n) { return e.name < n; });
  if (it != entries.end() && it->name == name) return &*it;
  if (!listing.indexed && needsChange != nullptr) {
    *needsChange = true;
    return nullptr;
  }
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
      // A folder link is followed only below the mod root.
      if (entry->link && !links_.StaysBelowRoot(path)) return std::nullopt;
    } else {
      path += part;  // an unreadable folder: try the name as written
    }
    path += '\\';
  }
  Listing* listing = &ListingOf(path);
  return Folder{std::move(path), listing};
}

std::optional<int64_t> TextureLookup::Resolve(std::string_view text, std::string& file, InListing& in,
                                              bool* needsChange) {
  if (text.empty() || IsSeparator(text.back())) return std::nullopt;
  const std::optional<std::vector<std::string_view>> below = PartsBelow(text);
  if (!below || below->empty()) return std::nullopt;
  const std::vector<std::string_view>& parts = *below;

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
    const std::optional<Folder>* resolved = nullptr;
    if (needsChange != nullptr) {
      const auto hit = folders_.find(key);
      if (hit == folders_.end()) return NeedsChange(needsChange);
      resolved = &hit->second;
    } else {
      auto [hit, fresh] = folders_.try_emplace(std::move(key));
      if (fresh) hit->second = ResolveFolder(std::span(parts).first(parts.size() - 1));
      resolved = &hit->second;
    }
    if (!*resolved) return std::nullopt;
    const Folder& folder = **resolved;
    const DirEntry* entry = folder.listing->ok ? Match(*folder.listing, parts.back(), needsChange) : nullptr;
    if (needsChange != nullptr && *needsChange) return std::nullopt;
    if (folder.listing->ok && entry == nullptr) return std::nullopt;
    if (entry != nullptr) {
      if (entry->kind != EntryKind::File) return std::nullopt;
      if (entry->hidden) return std::nullopt;
      // The listing gave the length where it could; otherwise opening the
      // file for its header gives it. A link is resolved once per run to
      // see where it leads, as texts that differ in case or separators
      // often name the same file.
      file = folder.path + entry->name;
      in = InListing{folder.listing, folder.path.size()};
      if (!entry->link) return entry->length >= 0 ? entry->length : kLengthOnOpen;
      if (needsChange != nullptr) {
        const auto known = byEntry_.find(entry);
        return known != byEntry_.end() ? known->second : NeedsChange(needsChange);
      }
      auto [known, first] = byEntry_.try_emplace(entry);
      if (first) known->second = links_.StaysBelowRoot(file) ? Length(file) : std::nullopt;
      return known->second;
    }
    path = folder.path + std::string(parts.back());  // an unreadable folder: the name as written
  }
  // Without a listing to tell links, every path is resolved.
  file = path;
  if (needsChange != nullptr) {
    const auto known = byPath_.find(path);
    return known != byPath_.end() ? known->second : NeedsChange(needsChange);
  }
  auto [known, first] = byPath_.try_emplace(std::move(path));
  if (first) known->second = links_.StaysBelowRoot(known->first) ? Length(known->first) : std::nullopt;
  return known->second;
}

std::optional<int64_t> TextureLookup::Length(const std::string& path) const {
  const std::optional<FileInfo> info = fs_.Stat(path);
  if (!info || info->kind != EntryKind::File || info->hidden) return std::nullopt;
  return info->length;
}

int64_t GetTexMem(const MeshState& mesh, TextureLookup& lookup, TextureTally* tally,
                  std::vector<NamedTexture>* textures, bool listFound, bool listPlaces) {
  if (!mesh.MeshLoaded) return -1;
  // A mesh names a handful of paths, often the same ones again: a linear
  // search of the few seen so far beats hashing them. Past a few dozen, a
  // set keeps meshes with thousands of maps linear.
  constexpr size_t kLinearLimit = 32;
  // The caller's list is the working list, so one kept from mesh to mesh
  // spares an allocation per mesh.
  std::vector<NamedTexture> local;
  std::vector<NamedTexture>& distinct = textures != nullptr ? *textures : local;
  distinct.clear();
  distinct.reserve(kLinearLimit);
  // Each material gets an ordinal, counting from 1, so that a material
  // naming a path twice counts once.
  const auto eachMap = [&](auto visit) {
    uint32_t ordinal = 0;
    for (size_t g = 0; g < mesh.geoms.size(); ++g) {
      const std::vector<Lod>& lods = mesh.geoms[g].lods;
      for (size_t l = 0; l < lods.size(); ++l) {
        for (size_t m = 0; m < lods[l].mats.size(); ++m) {
          ++ordinal;
          for (const std::string& map : lods[l].mats[m].maps) {
            if (!visit(map, static_cast<int32_t>(g), static_cast<int32_t>(l), static_cast<int32_t>(m), ordinal)) {
              return false;
            }
          }
        }
      }
    }
    return true;
  };
  // With the found paths listed, the tally takes every material naming a
  // path, in the order visited, which is the order of MaterialPlace within
  // each path; they are sorted by path at the end.
  std::vector<MaterialPlace>* places = tally != nullptr && listFound && listPlaces ? &tally->places : nullptr;
  if (tally != nullptr) *tally = TextureTally{};
  if (places != nullptr) places->reserve(16);  // a mesh's usual materials, in one allocation
  const auto named = [&](size_t index, int32_t g, int32_t l, int32_t m, uint32_t ordinal) {
    NamedTexture& d = distinct[index];
    if (d.lastMaterial == ordinal) return;
    d.lastMaterial = ordinal;
    ++d.materials;
    if (places == nullptr) return;
    if (places->size() < TextureTally::kMaxPlaces) {
      places->push_back({static_cast<int32_t>(index), g, l, m});
    } else {
      ++tally->placesNotListed;
    }
  };
  const bool few = eachMap([&](const std::string& map, int32_t g, int32_t l, int32_t m, uint32_t ordinal) {
    const auto it = std::find_if(distinct.begin(), distinct.end(), [&](const NamedTexture& d) { return d.map == map; });
    if (it != distinct.end()) {
      named(static_cast<size_t>(it - distinct.begin()), g, l, m, ordinal);
      return true;
    }
    if (distinct.size() == kLinearLimit) return false;
    distinct.push_back({map, g, l, m, {}});
    named(distinct.size() - 1, g, l, m, ordinal);
    return true;
  });
  if (!few) {
    // Many: the first naming of each distinct text is found first, in a
    // set of 4-byte slots (an index in firsts), so that the list is made at
    // its size; a mesh naming 300,000 textures holds about 90 bytes for
    // each beside its own texts.
    std::vector<const std::string*> firsts;
    std::vector<uint32_t> slots(size_t{1} << 8, 0);  // 0: empty; else an index in firsts, plus 1
    const auto slotOf = [&](std::string_view text) -> uint32_t& {
      const size_t mask = slots.size() - 1;
      for (size_t i = std::hash<std::string_view>{}(text)&mask;; i = (i + 1) & mask) {
        if (slots[i] == 0 || *firsts[slots[i] - 1] == text) return slots[i];
      }
    };
    eachMap([&](const std::string& map, int32_t, int32_t, int32_t, uint32_t) {
      if (2 * (firsts.size() + 1) > slots.size()) {
        slots.assign(2 * slots.size(), 0);
        for (size_t k = 0; k < firsts.size(); ++k) slotOf(*firsts[k]) = static_cast<uint32_t>(k + 1);
      }
      uint32_t& slot = slotOf(map);
      if (slot == 0) {
        firsts.push_back(&map);
        slot = static_cast<uint32_t>(firsts.size());
      }
      return true;
    });
    distinct.clear();
    distinct.reserve(firsts.size());
    if (places != nullptr) places->clear();
    if (tally != nullptr) tally->placesNotListed = 0;
    eachMap([&](const std::string& map, int32_t g, int32_t l, int32_t m, uint32_t ordinal) {
      const size_t index = slotOf(map) - 1;
      if (firsts[index] == &map) distinct.push_back({map, g, l, m, {}});
      named(index, g, l, m, ordinal);
      return true;
    });
  }
  if (places != nullptr) std::sort(places->begin(), places->end());
  if (tally != nullptr) tally->named = static_cast<int32_t>(distinct.size());
  lookup.FindTextures(distinct, tally != nullptr && listFound);
  int64_t sum = 0;
  // Whether a list takes one more path: while it is below both limits; once
  // one is left out, so are all after it.
  struct Listing {
    size_t bytes = 0;
    bool full = false;
    bool Takes(size_t listed, std::string_view path) {
      full = full || listed >= TextureTally::kMaxListed || bytes + path.size() > TextureTally::kMaxListedBytes;
      if (!full) bytes += path.size();
      return !full;
    }
  } missingList, foundList;
  if (tally != nullptr && listFound) tally->foundFiles.reserve(std::min(distinct.size(), TextureTally::kMaxListed));
  for (size_t i = 0; i < distinct.size(); ++i) {
    NamedTexture& texture = distinct[i];
    const TextureNaming naming{texture.materials, static_cast<int32_t>(i)};
    if (texture.file) {
      sum = AddSaturating(sum, texture.file->length);
      if (tally != nullptr) {
        ++tally->found;
        if (!listFound) continue;
        if (foundList.Takes(tally->foundFiles.size(), texture.map)) {
          // The checks read the header, not the facts, which the row takes.
          TextureFile& file = *texture.file;
          const std::string* key = file.spelling ? file.key : nullptr;
          SharedText path = file.spelling ? SharedText(std::move(file.spelling)) : SharedText(std::string(texture.map));
          tally->foundFiles.push_back({std::move(path), file.length, std::move(file.facts), naming, key});
        } else {
          ++tally->foundNotListed;
        }
      }
    } else if (tally != nullptr) {
      if (missingList.Takes(tally->missing.size(), texture.map)) {
        tally->missing.emplace_back(texture.map);
        if (listFound) tally->missingNamings.push_back(naming);
      } else {
        ++tally->missingNotListed;
      }
    }
  }
  return sum;
}

}  // namespace vellmark
