#include "analysis/object_templates.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "analysis/mount_lists.h"
#include "platform/archive_file_system.h"
#include "util/path.h"
#include "util/text.h"
#include "util/text_encoding.h"

namespace vellmark {
namespace {

// Bytes read from a template file at a time.
constexpr int64_t kReadPiece = int64_t{64} << 10;

// A file the view holds: the file system it is read through and its path
// there, its path as rows show it and below the mod root as the game sees it.
struct ViewFile {
  const FileSystem* fs = nullptr;
  std::string path;
  std::string shown;
  std::string gamePath;
  int64_t length = 0;
  bool inMod = true;
};

enum class Op : uint8_t {
  Include,
  Run,
  GeometryCreate,
  GeometryActive,
  GeometryActiveSafe,
  GeometryLodDistance,
  CollisionCreate,
  ObjectGeometry,
  ObjectCollision,
};

// The commands kept, by their lower-cased names.
constexpr std::pair<std::string_view, Op> kCommands[] = {
    {"include", Op::Include},
    {"run", Op::Run},
    {"geometrytemplate.create", Op::GeometryCreate},
    {"geometrytemplate.active", Op::GeometryActive},
    {"geometrytemplate.activesafe", Op::GeometryActiveSafe},
    {"geometrytemplate.setsubgeometryloddistance", Op::GeometryLodDistance},
    {"collisionmanager.createtemplate", Op::CollisionCreate},
    {"objecttemplate.geometry", Op::ObjectGeometry},
    {"objecttemplate.collisionmesh", Op::ObjectCollision},
    {"objecttemplate.setcollisionmesh", Op::ObjectCollision},
};

struct Command {
  Op op;
  int32_t line = 0;
  bool inIfBlock = false;
  std::vector<std::string> words;  // after the command's name
};

// What is kept of a file: the commands above, in order.
struct KeptFile {
  size_t file = 0;  // index in ObjectTemplates::files
  std::vector<Command> commands;
};

std::optional<Op> OpOf(std::string_view word) {
  const std::string lower = LowerAscii(word);
  for (const auto& [name, op] : kCommands) {
    if (lower == name) return op;
  }
  return std::nullopt;
}

bool EndsWithCon(std::string_view name) {
  return name.size() > 4 && SameNameToGame(name.substr(name.size() - 4), ".con");
}

// Reads a file's lines in one pass, in pieces, and keeps its commands.
class LineReader {
 public:
  explicit LineReader(KeptFile& kept) : kept_(kept) {}

  void Feed(std::string_view bytes) {
    for (const char c : bytes) {
      if (c == '\n' && afterCr_) {
        afterCr_ = false;
        continue;
      }
      afterCr_ = c == '\r';
      if (c == '\n' || c == '\r') {
        EndLine();
        continue;
      }
      if (line_.size() < kTemplateLineLimit) line_.push_back(c);
    }
  }
  void Finish() {
    if (!line_.empty()) EndLine();
  }

 private:
  void EndLine() {
    if (number_ < INT32_MAX) ++number_;
    std::string text;
    text.swap(line_);
    Parse(text);
  }

  void Parse(std::string& text) {
    if (!IsValidUtf8(text)) text = AnsiToStr(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    std::vector<std::string> words = CommandWords(text);
    if (words.empty()) return;
    const std::string command = LowerAscii(words[0]);
    if (inRem_) {
      if (command == "endrem") inRem_ = false;
      return;
    }
    if (command == "rem") return;
    if (command == "beginrem") {
      inRem_ = true;
      return;
    }
    if (command == "if") {
      ++ifDepth_;
      return;
    }
    if (command == "endif") {
      if (ifDepth_ > 0) --ifDepth_;
      return;
    }
    const std::optional<Op> op = OpOf(command);
    if (!op) return;
    words.erase(words.begin());
    kept_.commands.push_back({*op, number_, ifDepth_ > 0, std::move(words)});
  }

  KeptFile& kept_;
  std::string line_;
  int32_t number_ = 0;
  bool afterCr_ = false;
  bool inRem_ = false;
  int ifDepth_ = 0;
};

// The word with each "v_argN" (any case) replaced by argument N (from 1);
// one past the arguments given reads as nothing.
std::string Substitute(std::string_view word, std::span<const std::string> args) {
  std::string out;
  size_t at = 0;
  while (at < word.size()) {
    const size_t hit = LowerAscii(word.substr(at)).find("v_arg");
    if (hit == std::string::npos) break;
    size_t digits = at + hit + 5;
    size_t end = digits;
    while (end < word.size() && word[end] >= '0' && word[end] <= '9') ++end;
    out += word.substr(at, hit);
    if (out.size() >= kTemplateLineLimit) break;
    if (end == digits) {
      out += word.substr(at + hit, 5);
      at = end;
      continue;
    }
    size_t n = 0;
    const auto res = std::from_chars(word.data() + digits, word.data() + end, n);
    if (res.ec == std::errc() && n >= 1 && n <= args.size()) out += args[n - 1];
    at = end;
  }
  out += word.substr(std::min(at, word.size()));
  if (out.size() > kTemplateLineLimit) out.resize(kTemplateLineLimit);
  return out;
}

std::optional<int64_t> WholeNumber(std::string_view word) {
  int64_t value = 0;
  const auto res = std::from_chars(word.data(), word.data() + word.size(), value);
  if (res.ec != std::errc() || res.ptr != word.data() + word.size()) return std::nullopt;
  return value;
}

std::optional<double> RealNumber(const std::string& word) {
  if (word.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(word.c_str(), &end);
  if (end != word.c_str() + word.size()) return std::nullopt;
  return value;
}

std::string JoinShown(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && !IsSeparator(out.back())) out.push_back('\\');
  out.append(name);
  return out;
}

class Reader {
 public:
  Reader(const TemplateSources& sources, ObjectTemplates& out)
      : sources_(sources), out_(out), links_(sources.fs, sources.modRoot) {}

  void Read() {
    out_.modRootKey = GamePathKey(sources_.modRoot);
    const std::optional<std::vector<DirEntry>> top = sources_.fs.ListFolder(sources_.modRoot);
    if (top) {
      for (const DirEntry& e : *top) {
        if (e.kind != EntryKind::Folder || e.hidden || !SameNameToGame(e.name, "objects")) continue;
        const std::string path = JoinShown(sources_.modRoot, e.name);
        if (e.link && !links_.StaysBelowRoot(path)) continue;
        WalkPlain(path, e.name);
      }
    }
    for (const TemplateArchive& a : sources_.archives) {
      out_.archiveKeys.push_back(GamePathKey(a.path));
      if (a.archive) WalkArchive(*a.archive, a.path, "", "Objects", a.inMod);
    }
    for (const std::string& key : roots_) {
      const ViewFile& file = index_.at(key);
      State state;
      memo_.clear();
      Enter(key, file, {}, false, state);
    }
  }

 private:
  struct State {
    std::vector<std::string> stack;  // keys of the files being read
    std::string active;              // the active geometry template
    int64_t followed = 0;            // includes followed
  };

  void Add(const std::string& key, ViewFile file, bool root) {
    if (!index_.emplace(key, std::move(file)).second) return;  // an earlier place holds it
    if (root) roots_.push_back(key);
  }

  void WalkPlain(const std::string& folder, const std::string& gameFolder) {
    std::optional<FileInfo> self;
    const std::optional<std::vector<DirEntry>> entries = sources_.fs.ListFolderAndStat(folder, self);
    if (!entries) return;
    if (self && !walked_.insert(self->id).second) return;
    for (const DirEntry& e : *entries) {
      if (e.kind != EntryKind::File || e.hidden) continue;
      const std::string path = JoinShown(folder, e.name);
      if (e.link && !links_.StaysBelowRoot(path)) continue;
      const std::string game = gameFolder + "/" + e.name;
      Add(GamePathKey(game), {&sources_.fs, path, path, game, e.length}, EndsWithCon(e.name));
    }
    for (const DirEntry& e : *entries) {
      if (e.kind != EntryKind::Folder || e.hidden) continue;
      const std::string path = JoinShown(folder, e.name);
      if (e.link && !links_.StaysBelowRoot(path)) continue;
      WalkPlain(path, gameFolder + "/" + e.name);
    }
  }

  void WalkArchive(const FileSystem& archive, const std::string& shownFolder, const std::string& folder,
                   const std::string& gameFolder, bool inMod) {
    const std::optional<std::vector<DirEntry>> entries = archive.ListFolder(folder);
    if (!entries) return;
    for (const DirEntry& e : *entries) {
      if (e.kind != EntryKind::File || e.hidden) continue;
      const std::string game = gameFolder + "/" + e.name;
      Add(GamePathKey(game),
          {&archive, JoinShown(folder, e.name), JoinShown(shownFolder, e.name), game, e.length, inMod},
          EndsWithCon(e.name));
    }
    for (const DirEntry& e : *entries) {
      if (e.kind != EntryKind::Folder || e.hidden) continue;
      WalkArchive(archive, JoinShown(shownFolder, e.name), JoinShown(folder, e.name), gameFolder + "/" + e.name, inMod);
    }
  }

  // The file the game finds at a path below the mod root (its parts).
  const ViewFile* Find(const std::vector<std::string_view>& parts, std::string& key) {
    key = JoinParts(parts);
    const std::string lower = LowerAscii(key);
    if (const auto it = index_.find(lower); it != index_.end()) {
      key = lower;
      return &it->second;
    }
    if (!parts.empty() && SameNameToGame(parts.front(), "objects")) return nullptr;  // the walk saw all of it
    const std::string outsideKey = "\n" + lower;                                     // kept apart from the walk's keys
    if (const auto it = outside_.find(outsideKey); it != outside_.end()) {
      key = outsideKey;
      return it->second ? &*it->second : nullptr;
    }
    std::optional<ViewFile>& slot = outside_[outsideKey];
    key = outsideKey;
    if (const std::optional<std::string> found = FindFileBelow(sources_.fs, sources_.modRoot, JoinParts(parts))) {
      // A file system that resolves no path has no links to follow out.
      if (!links_.RootReal() || links_.StaysBelowRoot(*found)) {
        const std::optional<FileInfo> info = sources_.fs.Stat(*found);
        if (info && info->kind == EntryKind::File && !info->hidden) {
          slot = ViewFile{&sources_.fs, *found, *found, key.substr(1), info->length};
        }
      }
    }
    return slot ? &*slot : nullptr;
  }

  // The parts of a path named relative to the folder of gamePath; nullopt
  // when it leads above the mod root or is not relative.
  static std::optional<std::vector<std::string_view>> Relative(std::string_view gamePath, std::string_view named) {
    if (named.empty() || IsSeparator(named.front()) || named.find(':') != std::string_view::npos ||
        named.find('\0') != std::string_view::npos) {
      return std::nullopt;
    }
    std::vector<std::string_view> parts = SplitAtSeparators(gamePath);
    if (!parts.empty()) parts.pop_back();
    for (const std::string_view part : SplitAtSeparators(named)) {
      if (part == ".") continue;
      if (part == "..") {
        if (parts.empty()) return std::nullopt;
        parts.pop_back();
        continue;
      }
      parts.push_back(part);
    }
    if (parts.empty()) return std::nullopt;
    return parts;
  }

  // The path of a mesh named by a template in the file at gamePath, and
  // whether the view holds it.
  std::string MeshPath(std::string_view gamePath, std::string_view name, std::string_view extension, bool& found) {
    const std::string named = "Meshes/" + std::string(name) + "." + std::string(extension);
    const std::optional<std::vector<std::string_view>> parts = Relative(gamePath, named);
    found = false;
    if (!parts) return std::string(GetFolder(gamePath)) + named;
    std::string key;
    found = Find(*parts, key) != nullptr;
    return JoinParts(*parts);
  }

  KeptFile& Kept(const std::string& key, const ViewFile& file) {
    if (const auto it = kept_.find(key); it != kept_.end()) return it->second;
    KeptFile& kept = kept_[key];
    kept.file = out_.files.size();
    out_.files.push_back({file.shown, file.gamePath, file.length, file.inMod});
    std::string error;
    std::unique_ptr<InputFile> input = file.fs->OpenRead(file.path, error);
    if (!input) return kept;
    out_.files.back().length = input->Length();
    LineReader lines(kept);
    piece_.resize(static_cast<size_t>(kReadPiece));
    for (int64_t offset = 0;;) {
      const int64_t n = input->ReadAt(offset, piece_.data(), kReadPiece);
      if (n <= 0) break;
      lines.Feed(std::string_view(piece_.data(), static_cast<size_t>(n)));
      offset += n;
    }
    lines.Finish();
    return kept;
  }

  template <typename T>
  bool Once(std::vector<T>& list, const T& item, const std::string& what) {
    if (!seen_.insert(what).second) return false;
    list.push_back(item);
    return true;
  }

  static std::string PlaceKey(char kind, const TemplatePlace& at, std::string_view name) {
    return std::string(1, kind) + Decimal(static_cast<int64_t>(at.file)) + ":" + Decimal(at.line) +
           (at.inIfBlock ? "i:" : ":") + std::string(name);
  }

  void Enter(const std::string& key, const ViewFile& file, std::span<const std::string> args, bool inIfBlock,
             State& state) {
    KeptFile& kept = Kept(key, file);
    state.stack.push_back(key);
    // kept_ and the view's maps keep their elements where they are as they
    // grow, and a file's commands do not change once read.
    const size_t fileIndex = kept.file;
    const std::string& gamePath = file.gamePath;
    for (const Command& command : kept.commands) {
      const TemplatePlace at{fileIndex, command.line, command.inIfBlock || inIfBlock};
      std::vector<std::string> words;
      words.reserve(command.words.size());
      for (const std::string& w : command.words) words.push_back(Substitute(w, args));
      const auto word = [&](size_t n) -> const std::string& {
        static const std::string none;
        return n < words.size() ? words[n] : none;
      };
      switch (command.op) {
        case Op::Include:
        case Op::Run: {
          if (word(0).empty()) break;
          std::vector<std::string> passed;
          if (command.op == Op::Run) {
            passed.assign(words.begin() + 1, words.end());
          } else {
            passed.assign(args.begin(), args.end());
          }
          Include(gamePath, word(0), passed, at, state);
          break;
        }
        case Op::GeometryCreate: {
          if (word(1).empty()) break;
          GeometryTemplate g{word(1), word(0), KindOfName(word(0)), {}, false, std::nullopt, at};
          if (g.meshKind) {
            g.mesh = MeshPath(gamePath, g.name, ExtensionOf(*g.meshKind), g.found);
            if (!g.found) {
              for (const MeshKindInfo& other : kMeshKinds) {
                bool there = false;
                if (other.kind == *g.meshKind) continue;
                MeshPath(gamePath, g.name, other.extension, there);
                if (there) {
                  g.otherKind = other.kind;
                  break;
                }
              }
            }
          }
          Once(out_.geometries, g, PlaceKey('g', at, g.name));
          state.active = g.name;
          break;
        }
        case Op::GeometryActive:
          if (!word(0).empty()) state.active = word(0);
          break;
        case Op::GeometryActiveSafe:
          if (!word(1).empty()) state.active = word(1);
          break;
        case Op::GeometryLodDistance: {
          if (state.active.empty()) break;
          const std::optional<int64_t> geom = WholeNumber(word(0));
          const std::optional<int64_t> lod = WholeNumber(word(1));
          const std::optional<double> distance = RealNumber(word(2));
          if (!geom || !lod || !distance) break;
          Once(out_.lodDistances, LodDistanceSetting{state.active, *geom, *lod, *distance, word(2), at},
               PlaceKey('l', at, state.active + "\n" + word(0) + "\n" + word(1) + "\n" + word(2)));
          break;
        }
        case Op::CollisionCreate: {
          if (word(0).empty()) break;
          CollisionTemplate c{word(0), {}, false, at};
          c.mesh = MeshPath(gamePath, c.name, "collisionmesh", c.found);
          Once(out_.collisions, c, PlaceKey('c', at, c.name));
          break;
        }
        case Op::ObjectGeometry:
        case Op::ObjectCollision: {
          if (word(0).empty()) break;
          const TemplateReference::Kind kind =
              command.op == Op::ObjectGeometry ? TemplateReference::Kind::Geometry : TemplateReference::Kind::Collision;
          Once(out_.references, TemplateReference{kind, word(0), at},
               PlaceKey(kind == TemplateReference::Kind::Geometry ? 'o' : 'p', at, word(0)));
          break;
        }
      }
    }
    state.stack.pop_back();
  }

  void Include(const std::string& fromGamePath, const std::string& named, const std::vector<std::string>& args,
               const TemplatePlace& at, State& state) {
    const auto problem = [&](IncludeFault fault) {
      Once(out_.includes, IncludeProblem{fault, named, at},
           PlaceKey(static_cast<char>('0' + static_cast<int>(fault)), at, named));
    };
    const std::optional<std::vector<std::string_view>> parts = Relative(fromGamePath, named);
    std::string key;
    const ViewFile* file = parts ? Find(*parts, key) : nullptr;
    if (file == nullptr) return problem(IncludeFault::NotFound);
    if (std::find(state.stack.begin(), state.stack.end(), key) != state.stack.end()) {
      return problem(IncludeFault::Cycle);
    }
    if (state.stack.size() >= static_cast<size_t>(kTemplateDepthLimit)) return problem(IncludeFault::TooDeep);
    std::string memoKey = key + '\n' + state.active + '\n' + (at.inIfBlock ? "i" : "-");
    for (const std::string& a : args) memoKey += '\n' + a;
    if (const auto it = memo_.find(memoKey); it != memo_.end()) {
      state.active = it->second;
      return;
    }
    if (++state.followed > kTemplateIncludeLimit) return problem(IncludeFault::TooMany);
    Enter(key, *file, args, at.inIfBlock, state);
    memo_[memoKey] = state.active;
  }

  const TemplateSources& sources_;
  ObjectTemplates& out_;
  RootLinkRule links_;
  std::unordered_set<FolderId, FolderIdHash> walked_;
  std::unordered_map<std::string, ViewFile> index_;                   // by GamePathKey, below the top folder objects
  std::unordered_map<std::string, std::optional<ViewFile>> outside_;  // looked up below the mod root
  std::vector<std::string> roots_;                                    // the .con files, in the order walked
  std::unordered_map<std::string, KeptFile> kept_;
  std::unordered_set<std::string> seen_;
  std::string piece_;                                  // the bytes read last
  std::unordered_map<std::string, std::string> memo_;  // an include already followed -> the active template after it
};

}  // namespace

std::vector<TemplateArchive> ArchivesAtObjects(const ArchiveFileSystem& archives, const MountLists& lists,
                                               std::string_view modRoot) {
  std::vector<TemplateArchive> out;
  for (const Mount& m : lists.mounts) {
    if (m.path.empty() || !SameNameToGame(GamePathKey(m.folder), "objects")) continue;
    std::string error;
    std::shared_ptr<const ZipArchive> archive = archives.Archive(m.path, error);
    if (archive) out.push_back({m.path, std::move(archive), PathUnderRoot(modRoot, m.path).has_value()});
  }
  return out;
}

ObjectTemplates ReadObjectTemplates(const TemplateSources& sources) {
  ObjectTemplates out;
  Reader(sources, out).Read();
  return out;
}

std::optional<std::string> ObjectTemplates::ObjectsKeyOf(std::string_view path) const {
  const std::string key = GamePathKey(path);
  for (const std::string& archive : archiveKeys) {
    if (key.size() > archive.size() + 1 && key.starts_with(archive) && key[archive.size()] == '/') {
      return "objects/" + key.substr(archive.size() + 1);
    }
  }
  const std::string root = modRootKey.empty() ? std::string() : modRootKey + "/";
  if (!key.starts_with(root)) return std::nullopt;
  std::string below = key.substr(root.size());
  if (!below.starts_with("objects/") || below.size() == 8) return std::nullopt;
  return below;
}

std::string TemplatesNotCheckedText(std::string_view gap) {
  return "template references not checked: " + std::string(gap);
}

}  // namespace vellmark
