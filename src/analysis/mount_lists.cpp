/*
 * Finds the archives a mod's mount lists name, then answers texture lookups from inside them.
 * ReadMountLists locates each list, parses it and resolves its archives through FindFileBelow; the
 * MountLists it returns is what a MountedTextures is built from. Construction opens the archives
 * found, but keeps for good only their paths and sorted path hashes, with a bounded set left open.
 * A lookup goes from the mount's folder to the hashes and then to the archive, which Take reopens
 * if Keep has let it go. The open archives, their order and their byte count are shared between
 * threads under one mutex.
 */
#include "analysis/mount_lists.h"

#include <algorithm>
#include <map>
#include <set>

#include "util/path.h"
#include "util/text.h"
#include "util/text_encoding.h"

namespace vellmark {
namespace {

// The order matters: the client list's mounts come first in MountLists, so FindFile tries them
// before those of the server list.
constexpr const char* kListNames[] = {"ClientArchives.con", "ServerArchives.con"};
// A list is a few lines; a larger file is not one.
constexpr int64_t kMaxListBytes = int64_t{4} << 20;

// Adds a separator only where one is needed: "D:\" and "a" give "D:\a", and an empty root gives
// the bare name, so a relative path does not turn into a rooted one.
std::string JoinBelow(std::string_view root, std::string_view name) {
  std::string out(root);
  if (!out.empty() && !IsSeparator(out.back())) out.push_back('\\');
  out.append(name);
  return out;
}

}  // namespace

ParsedMountList ParseMountList(std::string_view raw) {
  if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
  // Declared out here because raw becomes a view of it and is read until the end of the function.
  // One invalid sequence anywhere has the whole text converted.
  std::string converted;
  if (!IsValidUtf8(raw)) {
    converted = AnsiToStr(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
    raw = converted;
  }
  ParsedMountList out;
  bool inBlock = false;
  int number = 0;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = raw.size();
    const std::string_view line = raw.substr(start, end - start);
    // "\r\n" counts as one line end, and blank lines are counted too, so the numbers agree with
    // those a text editor shows. On a last line without a line end, end is raw.size(), start goes
    // one past it and the loop stops.
    start = end + (raw.substr(end).starts_with("\r\n") ? 2 : 1);
    ++number;
    const std::vector<std::string> words = CommandWords(line);
    if (words.empty()) continue;
    const std::string command = LowerAscii(words[0]);
    if (inBlock) {
      // Blocks do not nest: a "beginrem" inside one is skipped like any other line, and the first
      // "endrem" ends the block.
      if (command == "endrem") inBlock = false;
      continue;
    }
    if (command == "beginrem") {
      inBlock = true;
    } else if (command == "filemanager.mountarchive") {
      // An empty word counts as a missing one; words after the folder are ignored.
      if (words.size() < 3 || words[1].empty() || words[2].empty()) {
        out.incomplete.push_back(number);
      } else {
        out.mounts.push_back({number, words[1], words[2]});
      }
    }
  }
  return out;
}

// Works on the text alone, without asking the file system. "D:\Game\mods\xyz" loses "xyz", then
// "mods", and gives "D:\Game". "mods\xyz" runs out of separators at the second step, so it gives
// "mods\xyz\..\..".
std::string GameRootOf(std::string_view modRoot) {
  std::string_view root = modRoot;
  while (root.size() > 1 && IsSeparator(root.back())) root.remove_suffix(1);
  std::string_view cut = root;
  for (int level = 0; level < 2; ++level) {
    const size_t sep = cut.find_last_of("/\\");
    const std::string_view name = sep == std::string_view::npos ? cut : cut.substr(sep + 1);
    // Cutting off one of these would not lead to the parent folder: "." and ".." are no names, an
    // empty name comes from a doubled separator, and a name ending in ":" is a drive.
    if (sep == std::string_view::npos || name.empty() || name == "." || name == ".." || name.back() == ':') {
      return std::string(root) + "\\..\\..";
    }
    cut = cut.substr(0, sep);
  }
  // What is left is a root that lost its separator: "D:\mods\xyz" is cut to "D:", which without
  // the "\" would mean the current folder of that drive.
  if (cut.empty() || cut.back() == ':') return std::string(cut) + "\\";
  return std::string(cut);
}

// The entry returned lies in the cached listing, and a later call may empty the cache, so a caller
// has to take what it needs from it before calling again.
const DirEntry* FolderListings::Match(const std::string& folder, std::string_view name, EntryKind kind) {
  auto it = listings_.find(folder);
  if (it == listings_.end()) {
    // Emptied before the new folder is listed, never after, so that the listing searched below is
    // still there.
    if (entries_ >= kMaxEntries) {
      listings_.clear();
      entries_ = 0;
    }
    std::optional<Listing> listing;
    if (std::optional<std::vector<DirEntry>> entries = fs_.ListFolder(folder)) {
      listing.emplace();
      listing->entries = std::move(*entries);
      listing->byLower.reserve(listing->entries.size());
      for (size_t i = 0; i < listing->entries.size(); ++i) {
        listing->byLower.emplace(LowerAscii(listing->entries[i].name), i);
      }
      entries_ += listing->entries.size();
    }
    // A folder that could not be listed is kept as nullopt, so it is not tried again for each name
    // looked up in it.
    it = listings_.emplace(folder, std::move(listing)).first;
  }
  if (!it->second) return nullptr;
  const Listing& listing = *it->second;
  const DirEntry* first = nullptr;
  const auto [from, to] = listing.byLower.equal_range(LowerAscii(name));
  for (auto hit = from; hit != to; ++hit) {
    const DirEntry& e = listing.entries[hit->second];
    // The multimap gives equal keys in no promised order. The entries lie in one vector, so the
    // lowest address is the earliest entry: of "ABC.zip" and "abc.zip", the one listed first wins
    // every time.
    if (e.kind == kind && (first == nullptr || &e < first)) first = &e;
  }
  return first;
}

// Walks down one component at a time: the last must be a file, those before it folders. Each is
// first tried as written, which costs no listing, and path takes on the spelling found on disk.
std::optional<std::string> FindFileBelow(const FileSystem& fs, std::string_view root, std::string_view relative,
                                         FolderListings* listings) {
  if (relative.empty() || IsSeparator(relative[0]) || relative.find(':') != std::string_view::npos) {
    return std::nullopt;
  }
  const std::optional<std::vector<std::string_view>> parts = PartsBelow(relative);
  if (!parts || parts->empty()) return std::nullopt;
  std::optional<FolderListings> own;
  // Made only where case matters; elsewhere the loop returns before it reaches Match, so listings
  // may stay null there.
  if (listings == nullptr && !fs.IgnoresCase()) listings = &own.emplace(fs);
  std::string path(root);
  for (size_t i = 0; i < parts->size(); ++i) {
    const bool last = i + 1 == parts->size();
    const std::string_view part = (*parts)[i];
    const EntryKind kind = last ? EntryKind::File : EntryKind::Folder;
    const std::string exact = JoinBelow(path, part);
    std::optional<FileInfo> info = fs.Stat(exact);
    // The kind counts as well as the name: where case matters, a folder "x.zip" does not keep a
    // file "X.zip" from being found.
    if (info && info->kind == kind) {
      path = exact;
      continue;
    }
    if (fs.IgnoresCase()) return std::nullopt;
    const DirEntry* hit = listings->Match(path, part, kind);
    if (hit == nullptr) return std::nullopt;
    path = JoinBelow(path, hit->name);
  }
  return path;
}

// A list that fails adds a message and is skipped, while the other is still read. An archive that
// is not found keeps its entry with an empty path, which MissingMessages, AllFound and
// MountedTextures go by.
MountLists ReadMountLists(const FileSystem& fs, std::string_view modRoot, std::optional<std::string_view> gameRoot) {
  MountLists out;
  out.gameRoot = gameRoot ? std::string(*gameRoot) : GameRootOf(modRoot);
  // Every line's lookups list each folder once between them.
  FolderListings listings(fs);
  for (const char* listName : kListNames) {
    const std::optional<std::string> listPath = FindFileBelow(fs, modRoot, listName, &listings);
    if (!listPath) continue;
    out.found = true;
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
    // shown.
    const std::string shown = listPath->substr(listPath->find_last_of("/\\") + 1);
    std::string error;
    std::unique_ptr<InputFile> file = fs.OpenRead(*listPath, error);
    // Checked before the text is given its size, so a huge file costs no memory.
    if (file && file->Length() > kMaxListBytes) error = "larger than a mount list can be";
    std::string text;
    if (file && error.empty()) {
      text.resize(static_cast<size_t>(file->Length()));
      if (file->ReadAt(0, text.data(), file->Length()) != file->Length()) error = "the file could not be read";
    }
    if (!file || !error.empty()) {
      out.failures.push_back(shown + ": " + error);
      continue;
    }
    const ParsedMountList parsed = ParseMountList(text);
    for (int line : parsed.incomplete) {
      out.failures.push_back(shown + " line " + Decimal(line) +
                             ": fileManager.mountArchive needs an archive and a folder");
    }
    for (const MountLine& m : parsed.mounts) {
      std::optional<std::string> found = FindFileBelow(fs, modRoot, m.archive, &listings);
      const bool belowModRoot = found.has_value();
      // The game root is asked only when the mod root lacks the archive, so a mod's own copy wins
      // over the game's.
      if (!found) found = FindFileBelow(fs, out.gameRoot, m.archive, &listings);
      out.mounts.push_back({shown, m.line, m.archive, m.folder, found.value_or(std::string()), belowModRoot});
    }
  }
  return out;
}

std::vector<std::string> MountLists::MissingMessages() const {
  std::vector<std::string> out;
  for (const Mount& m : mounts) {
    if (m.path.empty()) {
      out.push_back(m.list + " line " + Decimal(m.line) + ": archive \"" + m.archive +
                    "\" not found below the mod root or the game root " + ToNativePath(gameRoot));
    }
  }
  return out;
}

// True as well when the mod root holds neither list, since there are then no failures and no
// mounts; found tells that case apart.
bool MountLists::AllFound() const {
  return failures.empty() && std::all_of(mounts.begin(), mounts.end(), [](const Mount& m) { return !m.path.empty(); });
}

// The opener keeps a reference to fs and is used again whenever Take reopens an archive, so fs
// must outlive this object. The limits are copied.
MountedTextures::MountedTextures(const FileSystem& fs, const MountLists& lists, const ZipLimits& limits,
                                 size_t openBytes)
    : MountedTextures(
          lists,
          [&fs, limits](const std::string& path, std::string& error) -> std::shared_ptr<const ZipArchive> {
            std::unique_ptr<InputFile> file = fs.OpenRead(path, error);
            return file ? ZipArchive::Open(std::shared_ptr<InputFile>(std::move(file)), error, limits) : nullptr;
          },
          openBytes) {}

// Here too the opener holds a reference: archives must outlive this object.
MountedTextures::MountedTextures(const ArchiveFileSystem& archives, const MountLists& lists, size_t openBytes)
    : MountedTextures(
          lists, [&archives](const std::string& path, std::string& error) { return archives.Archive(path, error); },
          openBytes) {}

// The archive goes in first because the lookup is built on it. The byte count is stored so that
// Keep later takes off exactly what it added.
std::shared_ptr<MountedTextures::Open> MountedTextures::MakeOpen(std::shared_ptr<const ZipArchive> archive) {
  auto open = std::make_shared<Open>();
  open->archive = std::move(archive);
  open->lookup = std::make_unique<TextureLookup>(*open->archive, "\\");
  open->bytes = 2 * open->archive->HeldBytes();
  return open;
}

// The archive must not be open already, or it would stand in order_ twice and its bytes be counted
// twice.
void MountedTextures::Keep(size_t archive, std::shared_ptr<Open> open) const {
  Archive& a = archives_[archive];
  openBytes_ += open->bytes;
  a.open = std::move(open);
  a.place = order_.insert(order_.end(), archive);
  // The newest archive is at the back and the loop stops at one, so it stays open even if it
  // exceeds the limit alone. With a limit of 64 MB, 40 MB open and 30 MB added make 70, so the
  // older one goes and 30 remain.
  while (openBytes_ > openLimit_ && order_.size() > 1) {
    Archive& oldest = archives_[order_.front()];
    openBytes_ -= oldest.open->bytes;
    oldest.open.reset();  // a thread looking in it holds it until it is done
    order_.pop_front();
  }
}

std::shared_ptr<MountedTextures::Open> MountedTextures::Take(size_t archive) const {
  {
    std::lock_guard lock(mutex_);
    const Archive& a = archives_[archive];
    if (a.open) {
      // splice moves the node itself, so the iterator in place stays valid.
      order_.splice(order_.end(), order_, a.place);
      return a.open;
    }
  }
  // Opened outside the lock; a thread that opened it meanwhile wins.
  std::string error;
  // The path can be read without the lock: after construction archives_ neither grows nor has its
  // paths changed.
  std::shared_ptr<const ZipArchive> zip = open_(archives_[archive].path, error);
  if (!zip) return nullptr;
  std::shared_ptr<Open> open = MakeOpen(std::move(zip));
  std::lock_guard lock(mutex_);
  // Checked again under the lock, since keeping a second copy would break Keep's precondition. The
  // copy opened here is then dropped.
  if (const std::shared_ptr<Open>& first = archives_[archive].open) return first;
  Keep(archive, open);
  return open;
}

// Both the stored keys and the key of a text must come from here. Two paths may share a hash, so a
// match only means that the archive is worth asking; the lookup in it decides.
uint64_t MountedTextures::KeyOf(std::string_view normalised) {
  return std::hash<std::string>{}(LowerAscii(normalised));
}

size_t MountedTextures::OpenBytes() const {
  std::lock_guard lock(mutex_);
  return openBytes_;
}

// Goes through the mounts in list order, which becomes the order of sources_ and so decides which
// archive wins when several hold the same file.
MountedTextures::MountedTextures(const MountLists& lists, Opener open, size_t openBytes)
    : open_(std::move(open)), openLimit_(openBytes) {
  // The archives opened so far, by their file's identity (by their path
  // where the file has none), so that each is one archive with one lookup.
  std::map<std::pair<uint64_t, uint64_t>, size_t> byId;
  std::map<std::string, size_t> byPath;
  std::set<std::pair<size_t, std::string>> mounted;  // each archive's folders, as the game compares them
  for (const Mount& m : lists.mounts) {
    if (m.path.empty()) continue;
    size_t archive;
    if (const auto known = byPath.find(m.path); known != byPath.end()) {
      archive = known->second;
    } else {
      std::string error;
      std::shared_ptr<const ZipArchive> zip = open_(m.path, error);
      if (!zip) {
        failures_.push_back(m.list + " line " + Decimal(m.line) + ": archive \"" + m.archive +
                            "\" cannot be read: " + error);
        continue;
      }
      const FileId id = zip->ArchiveId();
      // Two zeros mean the file has no identity. Such archives are told apart by path alone, or
      // they would all be taken for one.
      const bool identified = id.volume != 0 || id.index != 0;
      const auto same = identified ? byId.find({id.volume, id.index}) : byId.end();
      if (same != byId.end()) {
        archive = same->second;  // another path to an archive mounted already
      } else {
        archive = archives_.size();
        archives_.push_back({m.path, {}, nullptr, {}});
        std::vector<uint64_t>& keys = archives_.back().keys;
        zip->EachFilePath([&](std::string_view path) { keys.push_back(KeyOf(path)); });
        std::sort(keys.begin(), keys.end());
        if (identified) byId.emplace(std::pair{id.volume, id.index}, archive);
        // No other thread can see the object yet; the lock is taken because Keep is written to run
        // under it.
        std::lock_guard lock(mutex_);
        Keep(archive, MakeOpen(std::move(zip)));
      }
      byPath.emplace(m.path, archive);
    }
    if (!mounted.emplace(archive, LowerAscii(m.folder)).second) continue;  // a repeat
    sources_.push_back({m.folder, archive});
  }
  // An archive both lists name, or one list twice, is one archive not found.
  std::set<std::string> missing;
  for (const Mount& m : lists.mounts) {
    if (m.path.empty()) missing.insert(GamePathKey(m.archive));
  }
  notFound_ = static_cast<int64_t>(missing.size());
  std::vector<std::string> why;
  if (!lists.found) why.push_back("the mod root holds no ClientArchives.con or ServerArchives.con");
  if (!lists.failures.empty()) why.push_back("the mount lists cannot all be read");
  // "1 archive the mount lists name is", "2 archives the mount lists name are".
  const auto archives = [](int64_t n, std::string_view one, std::string_view many) {
    return Decimal(n) + (n == 1 ? " archive the mount lists name " + std::string(one)
                                : " archives the mount lists name " + std::string(many));
  };
  if (notFound_ > 0) why.push_back(archives(notFound_, "is", "are") + " not found");
  if (!failures_.empty()) why.push_back(archives(ArchivesUnreadable(), "cannot", "cannot") + " be read");
  for (size_t i = 0; i < why.size(); ++i) {
    // Three reasons read "a, b and c", two read "a and b".
    if (i > 0) gap_ += i + 1 == why.size() ? " and " : ", ";
    gap_ += why[i];
  }
}

MountedTextures::~MountedTextures() = default;

std::optional<int64_t> MountedTextures::Find(std::string_view mapText) const {
  const std::optional<TextureFile> file = FindFile(mapText);
  if (!file) return std::nullopt;
  return file->length;
}

// "Objects/Vehicles/a.dds" is split into "Objects", compared with the mounts' folders, and
// "Vehicles/a.dds", looked up in their archives. Leading separators and "." components are passed
// over.
std::optional<TextureFile> MountedTextures::FindFile(std::string_view mapText) const {
  // The first folder: the first component that is neither empty nor ".";
  // the rest is looked up in the archives mounted there.
  size_t start = 0;
  std::string_view first;
  while (first.empty() || first == ".") {
    size_t end = start;
    while (end < mapText.size() && !IsSeparator(mapText[end])) ++end;
    if (end == mapText.size()) return std::nullopt;  // a file name alone
    first = mapText.substr(start, end - start);
    start = end + 1;
  }
  const std::string_view rest = mapText.substr(start);
  // What the lookup in an archive would match, as the archive names its
  // files: a text that names no file there is not looked for in it.
  if (rest.empty() || IsSeparator(rest.back())) return std::nullopt;
  const std::optional<std::vector<std::string_view>> parts = PartsBelow(rest);
  if (!parts || parts->empty()) return std::nullopt;
  const uint64_t key = KeyOf(JoinParts(*parts));
  for (const Source& s : sources_) {
    if (!SameNameToGame(s.folder, first)) continue;
    const std::vector<uint64_t>& keys = archives_[s.archive].keys;
    // Tested before Take, so that a text the archive does not hold neither reopens it nor pushes
    // another out of the budget.
    if (!std::binary_search(keys.begin(), keys.end(), key)) continue;
    // Holding this pointer keeps the archive and its lookup alive through the search, even if
    // another thread's Keep lets it go meanwhile. If it no longer opens, the next mount is tried.
    const std::shared_ptr<Open> open = Take(s.archive);
    if (!open) continue;
    if (std::optional<TextureFile> file = open->lookup->FindTexture(rest)) {
      TextureFacts facts{archives_[s.archive].path + '\\', std::move(file->header), true};
      if (file->facts) facts.place += file->facts->place;
      // New facts are made rather than the lookup's changed, as those are const and may be shared.
      file->facts = std::make_shared<const TextureFacts>(std::move(facts));
      return file;
    }
  }
  return std::nullopt;
}

}  // namespace vellmark
