#pragma once
// The mod's mount lists: ClientArchives.con and ServerArchives.con in the
// mod root name the zip archives whose content the game mounts below a top
// folder, one line each:
//
//     fileManager.mountArchive objects_client.zip Objects
//
// The command is compared without case; a line whose first word is "rem",
// and every line from one starting "beginrem" to the next starting
// "endrem", is skipped; any other line is ignored. A word in double quotes
// may hold blanks.
//
// An archive path is looked up below the mod root, then below the game's
// root (two levels above the mod root, as mods live in GAME/mods/NAME,
// unless a game root is given). "\" and "/" both separate; where the file
// system tells case apart, a component without an exact match takes the
// first entry (in byte order) equal to it ignoring ASCII case, as the game's
// own file system would; a path with a ".." component or an absolute one
// names nothing.

#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/texture_memory.h"
#include "platform/archive_file_system.h"
#include "platform/file_system.h"
#include "platform/zip_archive.h"

namespace vellmark {

struct MountLine {
  int line = 0;         // counting from 1
  std::string archive;  // as written
  std::string folder;   // the top folder, as written
  friend bool operator==(const MountLine&, const MountLine&) = default;
};

struct ParsedMountList {
  std::vector<MountLine> mounts;
  // Mount commands that lack the archive or the folder: their line numbers.
  std::vector<int> incomplete;
};

// Parses a list's text (UTF-8, or Windows-1252 where it is not; a byte
// order mark is skipped; lines end in "\n", "\r\n" or "\r").
ParsedMountList ParseMountList(std::string_view text);

struct Mount {
  std::string list;     // "ClientArchives.con" (the name as found in the mod root)
  int line = 0;
  std::string archive;  // as written
  std::string folder;   // as written
  std::string path;     // the archive found, in the scanner's form; empty when not found
  bool belowModRoot = false;  // found below the mod root (else below the game root, or not)
};

struct MountLists {
  // Whether the mod root holds either list (a list that cannot be read
  // counts: it is named in failures).
  bool found = false;
  // The mounts of the client list, then those of the server list, each in
  // list order, the ones not found included (path empty).
  std::vector<Mount> mounts;
  // Lists that are there and cannot be read, and mount commands that lack
  // a word, as messages ("ServerArchives.con: Permission denied",
  // "ClientArchives.con line 4: fileManager.mountArchive needs an archive
  // and a folder").
  std::vector<std::string> failures;
  std::string gameRoot;  // where archives were looked for after the mod root

  // One message per archive not found: "ClientArchives.con line 3: archive
  // \"mods/basegame/Common_client.zip\" not found below the mod root or the
  // game root GAME" (the game root in native form).
  std::vector<std::string> MissingMessages() const;
  bool AllFound() const;
};

// The folder two levels above the mod root: lexically when its last two
// components are names, else the mod root followed by "\..\..".
std::string GameRootOf(std::string_view modRoot);

// Reads the mod root's mount lists and looks up the archives they name.
// gameRoot, when given, replaces GameRootOf(modRoot).
MountLists ReadMountLists(const FileSystem& fs, std::string_view modRoot,
                          std::optional<std::string_view> gameRoot = std::nullopt);

// The folders a run of lookups has listed, each listed once (a list of
// thousands of lines naming archives that are not there lists the mod
// root once, not once a line), with each listing's names in ASCII lower
// case for the match that ignores case. Holds at most kMaxEntries entries
// in all: past that it is emptied and filled afresh.
class FolderListings {
 public:
  static constexpr size_t kMaxEntries = size_t{1} << 17;
  explicit FolderListings(const FileSystem& fs) : fs_(fs) {}
  // The first entry of the folder (in byte order) of this kind whose name
  // equals name ignoring ASCII case; null when there is none or the folder
  // cannot be listed.
  const DirEntry* Match(const std::string& folder, std::string_view name, EntryKind kind);

 private:
  struct Listing {
    std::vector<DirEntry> entries;
    std::unordered_multimap<std::string, size_t> byLower;  // lower-cased name -> entries, in order
  };
  const FileSystem& fs_;
  std::unordered_map<std::string, std::optional<Listing>> listings_;
  size_t entries_ = 0;
};

// The plain file that relative names below root, matched as described
// above; its path in the scanner's form, or nullopt. With listings, the
// folders it lists are taken from and kept there.
std::optional<std::string> FindFileBelow(const FileSystem& fs, std::string_view root, std::string_view relative,
                                         FolderListings* listings = nullptr);

// Texture paths resolved through the mounted archives: a map text whose
// first folder is a mount's folder (ASCII case ignored) is looked up, the
// rest of it, in that mount's archive, as TextureLookup looks below a mod
// root; the mounts are tried in list order and the first archive that holds
// the file gives its length (uncompressed). May serve several threads at
// once.
//
// A mount that repeats an earlier one (the same archive file, by its
// identity, at the same folder ignoring case) adds nothing and is dropped;
// each archive has one lookup, whatever number of mounts name it. Each
// archive is opened when the object is made, to know that it reads; the
// archives open with their lookups are kept within kOpenBytes (twice the
// archive's HeldBytes, for the listings its lookup copies), the least
// recently used let go past that and opened again when a text needs it.
// What stays for each archive is a sorted list of the hashes of its files'
// paths in lower case (8 bytes a file): a text whose hash is not there is
// not in the archive, which is then not opened for it.
class MountedTextures {
 public:
  static constexpr size_t kOpenBytes = size_t{64} << 20;

  MountedTextures(const FileSystem& fs, const MountLists& lists, const ZipLimits& limits = {},
                  size_t openBytes = kOpenBytes);
  // The archives taken from (and so opened once with) the file system a
  // scan walks through.
  MountedTextures(const ArchiveFileSystem& archives, const MountLists& lists, size_t openBytes = kOpenBytes);
  ~MountedTextures();

  std::optional<int64_t> Find(std::string_view mapText) const;
  // The file found, as a TextureLookup's fallback gives it: its facts'
  // place is the archive's path (as the mount found it), "\" and the
  // entry's; its header is in its facts alone.
  std::optional<TextureFile> FindFile(std::string_view mapText) const;
  // Archives found that could not be opened ("ClientArchives.con line 2:
  // archive \"x.zip\" cannot be read: ...").
  const std::vector<std::string>& Failures() const { return failures_; }
  bool Empty() const { return sources_.empty(); }
  // The mounts kept: each archive at each folder once.
  size_t MountCount() const { return sources_.size(); }
  // The archives mounted, and the bytes of those open now with their
  // lookups (as kOpenBytes counts them).
  size_t ArchiveCount() const { return archives_.size(); }
  size_t OpenBytes() const;

  // Whether the mod root and these archives are every place a texture can
  // come from, so that a texture found in none of them is nowhere: the mod
  // root holds a list, every list was read whole, and every archive the
  // lists name was found and opened.
  bool SeesWhole() const { return gap_.empty(); }
  // Why not, in words for the run's summary ("the mod root holds no
  // ClientArchives.con or ServerArchives.con", "2 archives the mount lists
  // name are not found"); empty when it does.
  const std::string& Gap() const { return gap_; }
  // The archives the lists name that are not found, and those found that
  // cannot be opened.
  int64_t ArchivesNotFound() const { return notFound_; }
  int64_t ArchivesUnreadable() const { return static_cast<int64_t>(failures_.size()); }

 private:
  // An archive open, with the lookup that finds texts in it.
  struct Open {
    std::shared_ptr<const ZipArchive> archive;
    std::unique_ptr<TextureLookup> lookup;
    size_t bytes = 0;
  };
  // One archive file the lists mount.
  struct Archive {
    std::string path;
    std::vector<uint64_t> keys;         // KeyOf each file's path, sorted
    std::shared_ptr<Open> open;         // null while let go; under mutex_
    std::list<size_t>::iterator place;  // in order_, while open
  };
  struct Source {
    std::string folder;  // as the list writes it
    size_t archive = 0;  // in archives_
  };
  // Opens the archive a mount found; null with error set when it cannot.
  using Opener = std::function<std::shared_ptr<const ZipArchive>(const std::string& path, std::string& error)>;
  MountedTextures(const MountLists& lists, Opener open, size_t openBytes);
  // The archive with its lookup, opened again if it was let go; null when
  // it no longer opens.
  std::shared_ptr<Open> Take(size_t archive) const;
  // Under mutex_: keeps an archive open as the one used last, and lets the
  // oldest go past the budget.
  void Keep(size_t archive, std::shared_ptr<Open> open) const;
  static std::shared_ptr<Open> MakeOpen(std::shared_ptr<const ZipArchive> archive);
  // The hash of a path as the game compares it (PathParts in lower case).
  static uint64_t KeyOf(std::string_view normalised);

  Opener open_;
  size_t openLimit_;
  mutable std::vector<Archive> archives_;  // their open state under mutex_
  mutable std::mutex mutex_;
  mutable std::list<size_t> order_;  // the archives open, least recently used first
  mutable size_t openBytes_ = 0;
  std::vector<Source> sources_;
  std::vector<std::string> failures_;
  int64_t notFound_ = 0;
  std::string gap_;
};

}  // namespace vellmark
