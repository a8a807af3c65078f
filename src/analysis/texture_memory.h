#pragma once
// The texture memory a mesh pulls in: the summed sizes of the distinct
// texture files its materials name below the mod root.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/dds_header.h"
#include "analysis/findings.h"
#include "mesh/mesh_state.h"
#include "platform/file_system.h"
#include "platform/read_write_lock.h"
#include "util/text.h"

namespace vellmark {

// A texture file found below the mod root.
struct TextureFile {
  int64_t length = 0;
  // What its first bytes say; null when they could not be read. Shared
  // with the lookup's cache, so the list of a mesh naming 300,000 textures
  // holds 64 bytes for each, not a header.
  // For a file in an archive the mod mounts, null: the checks look at the
  // files below the mod root only (its header is in facts).
  std::shared_ptr<const DdsHeader> header;
  // Where it lies and what its header says, as the rows list it; set only
  // when the lookup is asked for it (FindTextures' withFacts).
  std::shared_ptr<const TextureFacts> facts{};
  // The map text that found it, made once per text (with facts only), and
  // its GamePathKey, made with it (living as long as spelling does).
  std::shared_ptr<const std::string> spelling{};
  const std::string* key = nullptr;
};

// A distinct texture path that a mesh names, where it is first named, and
// the file found for it.
struct NamedTexture {
  std::string_view map;  // as the mesh spells it; points into the mesh
  int32_t geom = 0;      // the first material that names it
  int32_t lod = 0;
  int32_t mat = 0;
  std::optional<TextureFile> file;  // nullopt when not found
  int32_t materials{};              // the materials naming it (one naming it twice counts once)
  uint32_t lastMaterial{};          // of the mesh's materials, the last that named it, counting from 1
};

// Finds texture files below one mod root. Lives for one scan run and caches
// what it has listed and found, so a texture named by many meshes costs one
// lookup.
//
// A map text is resolved below the root: "\" and "/" both separate; empty
// and "." components drop out; a text that ends in a separator, holds a ".."
// component or a NUL character names nothing; "*" and "?" are plain
// characters. Only a plain file that is not hidden counts, and only when it
// lies below the mod root (RootLinkRule): a text that leads out of it
// through a link, or whose path cannot be resolved, names nothing. Where the
// file system tells case apart, a component without an exact match matches the
// first entry (in byte order) that equals it ignoring ASCII case.
//
// A header is opened and measured relative to the folder its listing holds
// open (FileSystem::ListFolderHeld), where the file system lets it, rather
// than by its whole path from the root down. The listings last used hold
// their folders, at most heldLimit of them; the others are let go, and a
// file in a folder not held is opened relative to the mod root, held too,
// or else by its path, all to the same answer. A heldLimit of 0 holds
// nothing. A header being read keeps its folder open till it is read.
//
// The caches hold at most cacheLimit entries in all (with many threads,
// past it by at most two for each thread that puts in at the same time),
// and map texts (with the keys of those found) of kCacheTextBytes: past that they are emptied and filled
// afresh, so a run over hostile meshes naming millions of distinct (or very
// long) texts keeps its memory bounded.
//
// One lookup may serve several threads at once: the caches are filled once,
// by whichever thread asks first, and every answer is the one a single
// thread would get. The texts and the slots of the files found are kept in
// shards by their hash, each with a lock of its own, and all is looked up
// under a shared lock: threads that name known textures never wait for each
// other. A text not cached yet is resolved under the shared lock too as far
// as the caches know its folder, file and slot already, and what it led to
// is put in its shard; only a text that needs a folder listed, a listing
// indexed, a link resolved or an archive looked in takes the lock alone, as
// does emptying the caches. A file's header is read after the locks are let
// go: the first thread to want it reads it, and only the threads that want
// that same file wait for it. A thread that finds a lock taken tries again
// for a moment before it sleeps, as the turns are short and a wake-up is not
// (LockSpinningFirst).
class TextureLookup {
 public:
  static constexpr size_t kCacheLimit = size_t{1} << 17;
  static constexpr size_t kCacheTextBytes = size_t{8} << 20;
  static constexpr size_t kHeldFolders = 64;

  // modRoot is the run's mod root text, ending in "\".
  TextureLookup(const FileSystem& fs, std::string modRoot, size_t cacheLimit = kCacheLimit,
                size_t heldLimit = kHeldFolders);

  // Length in bytes of the file the map text names; nullopt when none.
  std::optional<int64_t> Find(std::string_view mapText);
  // The file the map text names, with its header, read the first time the
  // file is found (by any map text naming it) and kept for the run.
  std::optional<TextureFile> FindTexture(std::string_view mapText);
  // FindTexture of each text, into its file; with its facts only when
  // withFacts (each costs an atomic count up and down where many threads
  // name the same few files).
  void FindTextures(std::span<NamedTexture> textures, bool withFacts = true);

  // Where a map text that names nothing below the root is looked up next
  // (the archives the mod mounts); its answer is cached like the others.
  // The file it gives has its facts, and no header.
  using Fallback = std::function<std::optional<TextureFile>(std::string_view)>;
  void SetFallback(Fallback fallback) { fallback_ = std::move(fallback); }

 private:
  struct Listing {
    bool ok = false;
    std::vector<DirEntry> entries;                     // sorted by name
    std::unordered_map<std::string, size_t> byLower;   // lower-cased name -> first entry
    bool indexed = false;
    // The folder held open while the listing is among the last used
    // (heldOrder_); null when let go or never held.
    std::shared_ptr<const HeldFolder> held;
    std::list<Listing*>::iterator heldAt;  // its place in heldOrder_, while held
  };
  // A folder below the root, resolved from the components of a map text.
  struct Folder {
    std::string path;  // ends in "\"
    Listing* listing;  // owned by listings_
  };
  Listing& ListingOf(const std::string& folder);
  // Puts a listing that holds its folder first in heldOrder_.
  void Used(Listing& listing);
  // The entry name matches; with needsChange, one that needs the listing
  // indexed first sets it instead.
  const DirEntry* Match(Listing& listing, std::string_view name, bool* needsChange = nullptr);
  std::optional<Folder> ResolveFolder(std::span<const std::string_view> parts);
  // Where a file was found in a listing: the listing, and where the entry's
  // name begins in the file's path.
  struct InListing {
    Listing* listing = nullptr;
    size_t nameAt = 0;
  };
  // The length of the file the map text names; file is set to its path,
  // and in to where it was listed (left as it is when in no listing).
  // kLengthOnOpen for a plain file listed without its length: opening it for
  // its header gives that, which spares the listing a query per entry.
  static constexpr int64_t kLengthOnOpen = -1;
  // With needsChange, under the shared lock: the caches are left as they
  // are, and a text that would change them sets it (the answer is then to
  // be had under the exclusive lock).
  std::optional<int64_t> Resolve(std::string_view mapText, std::string& file, InListing& in,
                                 bool* needsChange = nullptr);
  static std::optional<int64_t> NeedsChange(bool* needsChange) {
    *needsChange = true;
    return std::nullopt;
  }
  // A found file's header, read once by whichever thread first needs it.
  // (Not std::call_once: glibc's makes a wake-up call each time, waiter or
  // not, and a run may read thousands of headers.)
  struct HeaderSlot {
    std::string path;
    std::string place;                          // path below the root
    // The folder its listing held, while that holds it still, and where
    // its name there begins in path: its header is read in it, else below
    // the mod root held, else by its path.
    std::weak_ptr<const HeldFolder> folder;
    size_t nameAt = 0;
    std::shared_ptr<const TextureFacts> facts;  // set with header
    std::atomic<bool> read{false};    // header and length are set
    std::mutex reading;               // held by the thread that reads them
    std::shared_ptr<const DdsHeader> header;  // set before read
    int64_t length = kLengthOnOpen;   // set then too; stays so when the file is gone
  };
  // What a map text led to: the file's length (or kLengthOnOpen) and its
  // header's slot (null for a file found in an archive, whose header is not
  // read).
  struct Found {
    int64_t length = 0;
    std::shared_ptr<HeaderSlot> header;
    std::shared_ptr<const TextureFacts> facts{};    // for a file in an archive
    std::shared_ptr<const std::string> spelling{};  // the map text that found it
    const std::string* key = nullptr;               // its GamePathKey, in spelling's object
  };
  // The slot of the file at path, one per file while the caches last, as
  // listed in (when in a listing): made, when it is a fresh slot for that
  // path, if the file has none yet. Under the shared lock, with its shard's
  // lock taken here (locked); under the exclusive lock, without.
  std::shared_ptr<HeaderSlot> SlotOf(const std::string& path, const InListing& in,
                                     std::shared_ptr<HeaderSlot> made = nullptr, bool locked = false);
  std::shared_ptr<HeaderSlot> NewSlot(const std::string& path) const;
  // Reads the slot's header and its file's length; the header stays nullopt
  // when the file cannot be read.
  void ReadHeader(HeaderSlot& slot) const;
  // Length of a plain, visible file; nullopt for anything else.
  std::optional<int64_t> Length(const std::string& path) const;
  // Under the shared lock or the exclusive one.
  size_t CachedEntries() const {
    return shardEntries_.load(std::memory_order_relaxed) + byEntry_.size() + byPath_.size() + listings_.size() +
           folders_.size();
  }
  bool CachesFull(size_t moreTextBytes) const {
    return CachedEntries() >= cacheLimit_ ||
           cachedTextBytes_.load(std::memory_order_relaxed) + moreTextBytes > kCacheTextBytes;
  }
  void ClearCaches();

  const FileSystem& fs_;
  std::string root_;
  RootLinkRule links_;  // where a link, or a path that may lead through one, may go
  Fallback fallback_;
  size_t cacheLimit_;
  size_t heldLimit_;
  std::atomic<size_t> cachedTextBytes_{0};  // of the texts the shards' found hold
  std::atomic<size_t> shardEntries_{0};     // the shards' found and headers
  uint64_t generation_ = 0;                 // counts the times the caches were emptied
  // Guards the caches below: taken shared to look up and put in texts and
  // slots (in their shards, each with a lock of its own), exclusive to list
  // folders, resolve links and empty the caches.
  ReadWriteLock mutex_;
  // Texts and slots by the hash of their text, so that threads putting in
  // different ones seldom wait for each other.
  static constexpr size_t kShards = 16;
  struct alignas(64) Shard {
    ReadWriteLock mutex;
    std::unordered_map<std::string, std::optional<Found>, TextHash, std::equal_to<>> found;           // by map text
    std::unordered_map<std::string, std::shared_ptr<HeaderSlot>, TextHash, std::equal_to<>> headers;  // by path
  };
  std::array<Shard, kShards> shards_;
  Shard& ShardOf(std::string_view text) { return shards_[TextHash{}(text) % kShards]; }
  std::unordered_map<const DirEntry*, std::optional<int64_t>> byEntry_;  // by the listed link a text resolved to
  std::unordered_map<std::string, std::optional<int64_t>> byPath_;  // by path, where no listing could be had
  std::unordered_map<std::string, std::unique_ptr<Listing>> listings_;
  // The listings holding their folders, last used first; reordered under
  // heldOrderLock_ by threads that hold the shared lock.
  std::list<Listing*> heldOrder_;
  std::mutex heldOrderLock_;
  // The mod root, held for the run (null when it cannot be).
  std::shared_ptr<const HeldFolder> rootHeld_;
  // By the folder components of a map text, each followed by "/"; nullopt
  // when they name no folder.
  std::unordered_map<std::string, std::optional<Folder>> folders_;
};

// Sum of the lengths of the distinct texture paths (compared exactly) that
// the mesh's materials name, each counted once; -1 when no mesh is loaded.
// A sum past the largest 64-bit value stays at it (kSaturated), which
// therefore means "overflowed".
// With a tally, also counts those paths and the ones found, and lists the
// ones not found and, unless listFound is false, the ones found with their
// lengths, in order of first naming (the tally is left as it was when no
// mesh is loaded); with them, unless listPlaces is false, the materials
// naming each path (TextureTally::places). With textures, also lists the
// distinct paths in order of first naming, with the files found (emptied
// first).
int64_t GetTexMem(const MeshState& mesh, TextureLookup& lookup, TextureTally* tally = nullptr,
                  std::vector<NamedTexture>* textures = nullptr, bool listFound = true, bool listPlaces = true);

}  // namespace vellmark
