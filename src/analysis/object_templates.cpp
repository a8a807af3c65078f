#include "analysis/object_templates.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "analysis/mount_lists.h"
#include "analysis/template_lines.h"
#include "platform/archive_file_system.h"
#include "platform/cores.h"
#include "util/path.h"
#include "util/text.h"

namespace vellmark {
namespace {

using template_lines::Command;
using template_lines::KeptFile;
using template_lines::LineReader;
using template_lines::Op;
using template_lines::RealNumber;
using template_lines::Substitute;
using template_lines::WholeNumber;

// Bytes read from a template file at a time.
constexpr int64_t kReadPiece = int64_t{64} << 10;
// The files the walk meets are read on up to this many threads, one for
// each kFilesPerThread files.
constexpr unsigned kReadThreads = 8;
constexpr size_t kFilesPerThread = 64;
// The folders below objects are listed on up to kReadThreads threads, one
// for each kFoldersPerThread folders waiting to be listed.
constexpr size_t kFoldersPerThread = 8;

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

bool EndsWith(std::string_view name, std::string_view extension) {
  return name.size() > extension.size() && SameNameToGame(name.substr(name.size() - extension.size()), extension);
}

bool IsTemplateName(std::string_view name) {
  return EndsWith(name, ".con") || EndsWith(name, ".tweak") || EndsWith(name, ".inc");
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
      std::vector<std::unique_ptr<Listed>> tops;
      for (const DirEntry& e : *top) {
        if (e.kind != EntryKind::Folder || e.hidden || !SameNameToGame(e.name, "objects")) continue;
        std::string path = JoinShown(sources_.modRoot, e.name);
        if (e.link && !links_.StaysBelowRoot(path)) continue;
        tops.push_back(std::make_unique<Listed>(Listed{std::move(path), e.name}));
      }
      ListPlain(tops);
    }
    for (const TemplateArchive& a : sources_.archives) {
      out_.archiveKeys.push_back(GamePathKey(a.path));
      if (a.archive) WalkArchive(*a.archive, a.path, "", "Objects", a.inMod);
    }
    ReadWalked();
    EnterRoots();
  }

 private:
  // What reading one .con file from its first line gives, before it takes
  // its place after the files read before it (Replay): the files it
  // enters, by an index of its own, and in order what each time one is
  // entered and each item and include problem it gives.
  struct Trace {
    enum class Event : uint8_t { Enter, Geometry, LodDistance, Collision, Reference, Include, Counted };
    struct File {
      const std::string* key;  // in kept_
      const ViewFile* view;
      const KeptFile* kept;
      TemplateFile made;  // as Replay gives it (unless given before)
    };
    std::vector<File> files;
    std::unordered_map<const KeptFile*, uint32_t> local{};  // index in files, once it holds more than a few
    uint32_t LocalIndex(const std::string* key, const ViewFile* view, const KeptFile* kept) {
      constexpr size_t kFew = 16;
      const auto n = static_cast<uint32_t>(files.size());
      if (n < kFew) {
        for (uint32_t i = 0; i < n; ++i) {
          if (files[i].kept == kept) return i;
        }
      } else {
        if (local.empty()) {
          for (uint32_t i = 0; i < n; ++i) local.emplace(files[i].kept, i);
        }
        if (const auto [it, added] = local.try_emplace(kept, n); !added) return it->second;
      }
      files.push_back({key, view, kept, TemplateFile{view->shown, view->gamePath, kept->length, view->inMod}});
      return n;
    }
    std::vector<std::pair<Event, uint32_t>> events{};  // Enter: index in files; else in its list
    std::vector<GeometryTemplate> geometries{};
    std::vector<LodDistanceSetting> lodDistances{};
    std::vector<CollisionTemplate> collisions{};
    std::vector<TemplateReference> references{};
    std::vector<IncludeProblem> includes{};  // the include problems found, each kept or counted by Replay
    // A file's include problems past the first kTemplateIncludeProblemsKept
    // of it, while it has been entered once, are only counted (a file that
    // includes itself on every line holds one on each). Replay counts them
    // as the reading did: by then as many of its problems are kept, as
    // those before in the trace are kept unless they repeat a kept one
    // (which each repeat at most one, one entry giving each line once).
    struct Counted {
      uint32_t file;  // index in files
      bool notFound;
      int64_t count;
    };
    std::vector<Counted> counted{};
    std::vector<uint32_t> entered{};   // by index in files: times entered
    std::vector<uint32_t> problems{};  // by index in files: problems kept here
    void Problem(IncludeProblem problem, IncludeFault fault) {
      const uint32_t file = static_cast<uint32_t>(problem.at.file);
      if (entered[file] == 1 && problems[file] >= kTemplateIncludeProblemsKept) {
        const bool notFound = fault == IncludeFault::NotFound;
        if (!events.empty() && events.back().first == Event::Counted) {
          Counted& last = counted[events.back().second];
          if (last.file == file && last.notFound == notFound) {
            ++last.count;
            return;
          }
        }
        events.emplace_back(Event::Counted, static_cast<uint32_t>(counted.size()));
        counted.push_back({file, notFound, 1});
        return;
      }
      ++problems[file];
      Add(Event::Include, includes, std::move(problem));
    }

    template <typename T>
    void Add(Event event, std::vector<T>& to, T item) {
      events.emplace_back(event, static_cast<uint32_t>(to.size()));
      to.push_back(std::move(item));
    }
  };

  struct State {
    Trace& trace;
    std::vector<std::string> stack{};  // keys of the files being read
    std::string active{};              // the active geometry template
    int64_t followed = 0;              // includes followed
    // An include already followed -> the active template after it.
    std::unordered_map<std::string, std::string> memo{};
  };

  // Reads the .con files from their first lines on a few threads, each
  // into a trace of its own (what they look up in the view is made and
  // kept under lookups_), and puts the traces in the order walked, this
  // thread replaying each as soon as it and those before it are done.
  void EnterRoots() {
    const size_t count = roots_.size();
    std::vector<const ViewFile*> files;
    files.reserve(count);
    for (const std::string* key : roots_) files.push_back(&found_.at(*key));
    Reserve();
    std::vector<Trace> traces(count);
    std::vector<uint8_t> done(count, 0);
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<size_t> next{0};
    const auto enter = [&](size_t i) {
      State state{traces[i]};
      Enter(*roots_[i], *files[i], {}, false, state);
      {
        const std::lock_guard lock(mutex);
        done[i] = 1;
      }
      finished.notify_all();
    };
    const unsigned cores = std::max(1u, std::min(UsableCores(), kReadThreads));
    const size_t threads = std::min<size_t>(cores, (count + kFilesPerThread - 1) / kFilesPerThread);
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) {
      pool.emplace_back([&] {
        for (size_t i = next++; i < count; i = next++) enter(i);
      });
    }
    for (size_t r = 0; r < count; ++r) {
      std::unique_lock lock(mutex);
      while (done[r] == 0) {
        lock.unlock();
        const size_t i = next++;
        if (i < count) {
          enter(i);
          lock.lock();
          continue;
        }
        lock.lock();
        finished.wait(lock, [&] { return done[r] != 0; });
      }
      lock.unlock();
      Replay(traces[r]);
      traces[r] = {};
    }
    for (std::thread& t : pool) t.join();
  }

  // Room in the lists for what the files read could give, each command
  // once: an address range no larger than need be touched (a large block
  // of memory is mapped as it is first written), where growing them would
  // copy each list and fault in its pages twice over.
  void Reserve() {
    size_t counts[5] = {};
    for (const auto& [key, kept] : kept_) {
      for (const Command& c : kept.commands) {
        switch (c.op) {
          case Op::GeometryCreate: ++counts[0]; break;
          case Op::GeometryLodDistance: ++counts[1]; break;
          case Op::CollisionCreate: ++counts[2]; break;
          case Op::ObjectGeometry:
          case Op::ObjectCollision: ++counts[3]; break;
          default: break;
        }
      }
    }
    out_.geometries.reserve(counts[0]);
    out_.lodDistances.reserve(counts[1]);
    out_.collisions.reserve(counts[2]);
    out_.references.reserve(counts[3]);
  }

  // Puts what a trace holds after what was read before it: each file its
  // index in the files read when first entered, each item once (Once), a
  // file's first include problems kept and the rest counted.
  void Replay(Trace& trace) {
    std::vector<size_t> global(trace.files.size());
    const auto place = [&](auto& item) {
      item.at.file = global[item.at.file];
      return std::move(item);
    };
    // The usual trace: each of its files entered once, none entered before,
    // no include problem. Nothing it gives can repeat what is kept, so its
    // lists are put in whole, and its items noted by file only if one of
    // its files is entered again.
    bool whole = trace.includes.empty() && trace.counted.empty();
    size_t entered = 0;
    for (const auto& [event, i] : trace.events) entered += event == Trace::Event::Enter ? 1 : 0;
    whole = whole && entered == trace.files.size();
    for (size_t i = 0; whole && i < trace.files.size(); ++i) whole = !fileIndex_.contains(*trace.files[i].key);
    if (whole) {
      const auto n = static_cast<uint32_t>(traceItems_.size());
      TraceItems& range = traceItems_.emplace_back();
      for (size_t i = 0; i < trace.files.size(); ++i) {
        global[i] = FileIndex(trace.files[i]);
        if (fileItems_.size() <= global[i]) fileItems_.resize(global[i] + 1);
        fileItems_[global[i]].entered = true;
        fileItems_[global[i]].trace = n;
      }
      const auto put = [&](List list, auto& to, auto& from) {
        const auto l = static_cast<size_t>(list);
        range.begin[l] = to.size();
        for (auto& item : from) to.push_back(place(item));
        range.end[l] = to.size();
      };
      put(List::Geometries, out_.geometries, trace.geometries);
      put(List::LodDistances, out_.lodDistances, trace.lodDistances);
      put(List::Collisions, out_.collisions, trace.collisions);
      put(List::References, out_.references, trace.references);
      put(List::Includes, out_.includes, trace.includes);
      return;
    }
    for (const auto& [event, i] : trace.events) {
      switch (event) {
        case Trace::Event::Enter: {
          const size_t fileIndex = FileIndex(trace.files[i]);
          global[i] = fileIndex;
          if (fileItems_.size() <= fileIndex) fileItems_.resize(fileIndex + 1);
          if (fileItems_[fileIndex].entered && !fileItems_[fileIndex].keyed) KeyItems(fileItems_[fileIndex]);
          fileItems_[fileIndex].entered = true;
          break;
        }
        case Trace::Event::Geometry: Once(List::Geometries, out_.geometries, place(trace.geometries[i])); break;
        case Trace::Event::LodDistance:
          Once(List::LodDistances, out_.lodDistances, place(trace.lodDistances[i]));
          break;
        case Trace::Event::Collision: Once(List::Collisions, out_.collisions, place(trace.collisions[i])); break;
        case Trace::Event::Reference: Once(List::References, out_.references, place(trace.references[i])); break;
        case Trace::Event::Include: {
          IncludeProblem problem = place(trace.includes[i]);
          // A file's first problems are kept; the rest are counted, so that
          // a file including itself on every line costs no more than a count.
          size_t& kept = includesKept_[problem.at.file];
          if (kept >= kTemplateIncludeProblemsKept) {
            TemplateFile& file = out_.files[problem.at.file];
            ++(problem.fault == IncludeFault::NotFound ? file.notFoundNotKept : file.othersNotKept);
            break;
          }
          const size_t before = out_.includes.size();
          Once(List::Includes, out_.includes, std::move(problem));
          kept += out_.includes.size() - before;
          break;
        }
        case Trace::Event::Counted: {
          const Trace::Counted& c = trace.counted[i];
          TemplateFile& file = out_.files[global[c.file]];
          (c.notFound ? file.notFoundNotKept : file.othersNotKept) += c.count;
          break;
        }
      }
    }
  }

  // A folder's plain files: their names one after the other in one text
  // (name i ends at ends[i]), and their lengths as listed. (A folder's
  // few blocks, where its entries were one or two each.)
  struct FileNames {
    std::string text;
    std::vector<uint32_t> ends;
    std::vector<int64_t> lengths;
    size_t size() const { return ends.size(); }
    std::string_view Name(size_t i) const {
      const size_t begin = i == 0 ? 0 : ends[i - 1];
      return std::string_view(text).substr(begin, ends[i] - begin);
    }
    void Add(std::string_view name, int64_t length) {
      text.append(name);
      ends.push_back(static_cast<uint32_t>(text.size()));
      lengths.push_back(length);
    }
  };

  // A folder of the view below the top folder objects: where it is, and
  // its plain, visible files as listed (in byte order of their names),
  // indexed by their names in lower case (by the listing's threads where
  // they list it).
  struct ViewFolder {
    const FileSystem* fs = nullptr;
    std::string path;
    std::string shown;
    std::string gamePath;
    bool inMod = true;
    FileNames files;
    // Each file's name hashed in lower case, with its index, in order.
    std::vector<std::pair<uint64_t, uint32_t>> byLower{};
    bool indexed = false;
  };

  // FNV-1a of the name in lower case.
  static uint64_t LowerHash(std::string_view name) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : name) {
      h ^= static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
      h *= 0x100000001b3ull;
    }
    return h;
  }

  static std::vector<std::pair<uint64_t, uint32_t>> IndexNames(const FileNames& files) {
    std::vector<std::pair<uint64_t, uint32_t>> byLower;
    byLower.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i) byLower.emplace_back(LowerHash(files.Name(i)), static_cast<uint32_t>(i));
    std::sort(byLower.begin(), byLower.end());
    return byLower;
  }

  // The first file of the folder whose name is name (lower case) in lower
  // case, or nullopt.
  static std::optional<size_t> IndexOf(const ViewFolder& folder, std::string_view name) {
    const uint64_t h = LowerHash(name);
    auto it = std::lower_bound(folder.byLower.begin(), folder.byLower.end(), std::pair<uint64_t, uint32_t>{h, 0});
    for (; it != folder.byLower.end() && it->first == h; ++it) {
      if (SameNameToGame(folder.files.Name(it->second), name)) return it->second;
    }
    return std::nullopt;
  }

  ViewFolder& AddFolder(ViewFolder folder, const std::string& key = {}) {
    if (!folder.indexed) {
      folder.byLower = IndexNames(folder.files);
      folder.indexed = true;
    }
    std::vector<std::unique_ptr<ViewFolder>>& places = folders_[key.empty() ? GamePathKey(folder.gamePath) : key];
    places.push_back(std::make_unique<ViewFolder>(std::move(folder)));
    return *places.back();
  }

  // The file's ViewFile, made once.
  const ViewFile& FileOf(const std::string& key, const ViewFolder& folder, size_t file) {
    const auto [it, added] = found_.try_emplace(key);
    if (added) {
      const std::string_view name = folder.files.Name(file);
      it->second = ViewFile{folder.fs,
                            JoinShown(folder.path, name),
                            JoinShown(folder.shown, name),
                            folder.gamePath + "/" + std::string(name),
                            folder.files.lengths[file],
                            folder.inMod};
    }
    return it->second;
  }

  // The first place in the view of the file name in the folder key (both
  // lower case), or null.
  const ViewFile* FindBelowObjects(const std::string& folderKey, const std::string& name, const std::string& key) {
    if (const auto it = found_.find(key); it != found_.end()) return &it->second;
    const auto places = folders_.find(folderKey);
    if (places == folders_.end()) return nullptr;
    for (const std::unique_ptr<ViewFolder>& folder : places->second) {
      if (const std::optional<size_t> hit = IndexOf(*folder, name)) return &FileOf(key, *folder, *hit);
    }
    return nullptr;
  }

  // The template files of a folder just listed (.con, .tweak, .inc), read
  // at once, through the folder the walk holds open where it can; a .con
  // file is one to read from its first line. An earlier place of the same
  // path (in another folder of the same path, or an entry differing only in
  // case) shadows it.
  void ReadTemplates(ViewFolder& folder) {
    const std::string folderKey = GamePathKey(folder.gamePath);
    const bool shadowed = folders_.at(folderKey).size() > 1;
    std::unordered_set<std::string> names;
    for (size_t i = 0; i < folder.files.size(); ++i) {
      const std::string_view entry = folder.files.Name(i);
      if (!IsTemplateName(entry)) continue;
      const std::string name = LowerAscii(entry);
      if (!names.insert(name).second) continue;
      const std::string key = folderKey + "/" + name;
      if (shadowed) {
        const ViewFile* first = FindBelowObjects(folderKey, name, key);
        if (first == nullptr || first->fs != folder.fs || first->path != JoinShown(folder.path, entry)) continue;
      }
      const ViewFile& file = FileOf(key, folder, i);
      if (EndsWith(entry, ".con")) roots_.push_back(&found_.find(key)->first);
      toRead_.push_back({&kept_[key], &file});
    }
  }

  // Reads the template files the walk met, on a few threads: each file is
  // independent of the others until its commands are followed.
  void ReadWalked() {
    const unsigned cores = std::max(1u, std::min(UsableCores(), kReadThreads));
    const size_t threads = std::min<size_t>(cores, (toRead_.size() + kFilesPerThread - 1) / kFilesPerThread);
    std::atomic<size_t> next{0};
    const auto work = [&] {
      std::string piece;
      for (size_t i = next++; i < toRead_.size(); i = next++) {
        std::string error;
        ReadKept(*toRead_[i].kept, toRead_[i].file->fs->OpenRead(toRead_[i].file->path, error), piece);
      }
    };
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    toRead_.clear();
  }

  static void ReadKept(KeptFile& kept, std::unique_ptr<InputFile> input, std::string& piece) {
    if (!input) return;
    kept.length = input->Length();
    LineReader lines(kept);
    piece.resize(static_cast<size_t>(kReadPiece));
    for (int64_t offset = 0;;) {
      const int64_t n = input->ReadAt(offset, piece.data(), kReadPiece);
      if (n <= 0) break;
      lines.Feed(std::string_view(piece.data(), static_cast<size_t>(n)));
      offset += n;
      if (n < kReadPiece) break;  // the end (ReadAt reads less only there)
    }
    lines.Finish();
  }

  // A template file of a listed folder that ReadTemplates takes unless an
  // earlier place shadows it (the first of its name in lower case), read,
  // with its name in lower case, its key and its file of the view made.
  struct ListedTemplate {
    std::string name;
    std::string key;
    ViewFile view;
    KeptFile kept;
  };

  // A folder below the mod root's top folders objects, listed by ListPlain:
  // its plain, visible files (links kept only where they stay below the
  // mod root) and its template files read, its subfolders likewise. A
  // folder whose identity the listing had met already (a link to a folder
  // listed elsewhere, or one back up) is listed, but not what is in it.
  struct Listed {
    std::string path;
    std::string gamePath;
    bool ready = false;     // listed (under the listing's lock)
    bool listed = false;    // it could be listed
    bool expanded = false;  // and what is in it was kept
    std::optional<FileInfo> self{};
    FileNames files{};
    std::string key{};                                     // GamePathKey of gamePath
    std::vector<std::pair<uint64_t, uint32_t>> byLower{};  // as ViewFolder's
    std::vector<ListedTemplate> read{};                    // its template files, read
    std::vector<std::unique_ptr<Listed>> folders{};
  };

  // The listing of the folders below the top folders objects on a few
  // threads (the listing is the system calls of the walk), each folder's
  // template files read through the folder held open, while this thread
  // walks what is listed (WalkListed), in the walk's order, as soon as it
  // is listed, and lists too while it waits. Another thread joins while
  // kFoldersPerThread folders wait for each, so a small tree is listed on
  // this thread alone. Each identity is listed into once, so that a link
  // cycle ends; which place of a folder counts is left to WalkListed.
  struct Listing {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Listed*> queue;  // to list, the next at the back
    bool stop = false;
    std::unordered_set<FolderId, FolderIdHash> claimed{};
    size_t threads = 1;
    std::vector<std::thread> pool{};
  };
  struct ListScratch {
    RootLinkRule links;
    std::string piece{};
    std::vector<std::string> names{};
  };

  void ListPlain(std::vector<std::unique_ptr<Listed>>& tops) {
    Listing listing;
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) listing.queue.push_back(it->get());
    listing.threads = std::max(1u, std::min(UsableCores(), kReadThreads));
    ListScratch scratch{RootLinkRule(sources_.fs, sources_.modRoot)};
    for (const std::unique_ptr<Listed>& folder : tops) WalkListed(listing, scratch, *folder);
    {
      const std::lock_guard lock(listing.mutex);
      listing.stop = true;
    }
    listing.changed.notify_all();
    // No thread is added once this one has stopped listing.
    for (std::thread& t : listing.pool) t.join();
  }

  void ListWork(Listing& listing) {
    ListScratch scratch{RootLinkRule(sources_.fs, sources_.modRoot)};
    std::unique_lock lock(listing.mutex);
    for (;;) {
      listing.changed.wait(lock, [&] { return listing.stop || !listing.queue.empty(); });
      if (listing.stop) return;
      ListNext(listing, lock, scratch);
    }
  }

  // Lists the folder at the back of the queue (lock held before and after).
  void ListNext(Listing& listing, std::unique_lock<std::mutex>& lock, ListScratch& scratch) {
    Listed& folder = *listing.queue.back();
    listing.queue.pop_back();
    lock.unlock();
    std::shared_ptr<const HeldFolder> held;
    std::optional<std::vector<DirEntry>> entries = sources_.fs.ListFolderAndStatHeld(folder.path, folder.self, held);
    folder.listed = entries.has_value();
    if (entries && folder.self) {
      lock.lock();
      folder.expanded = listing.claimed.insert(folder.self->id).second;
      lock.unlock();
    } else {
      folder.expanded = folder.listed;
    }
    if (folder.expanded) {
      scratch.names.clear();
      for (DirEntry& e : *entries) {
        if (e.hidden || (e.kind != EntryKind::File && e.kind != EntryKind::Folder)) continue;
        std::string path = JoinShown(folder.path, e.name);
        if (e.link && !scratch.links.StaysBelowRoot(path)) continue;
        if (e.kind == EntryKind::Folder) {
          std::string gamePath = folder.gamePath + "/" + e.name;
          folder.folders.push_back(std::make_unique<Listed>(Listed{std::move(path), std::move(gamePath)}));
          continue;
        }
        // The files ReadTemplates reads unless an earlier place shadows
        // them: the first of each name in lower case.
        if (IsTemplateName(e.name)) {
          std::string name = LowerAscii(e.name);
          if (std::find(scratch.names.begin(), scratch.names.end(), name) == scratch.names.end()) {
            scratch.names.push_back(name);
            if (folder.key.empty()) folder.key = GamePathKey(folder.gamePath);
            std::string key = folder.key + "/" + name;
            std::string gamePath = folder.gamePath + "/" + e.name;
            ListedTemplate& t = folder.read.emplace_back(
                ListedTemplate{std::move(name), std::move(key),
                               ViewFile{&sources_.fs, path, path, std::move(gamePath), e.length, true}, KeptFile{}});
            std::string error;
            ReadKept(t.kept, sources_.fs.OpenReadIn(held.get(), e.name, path, error), scratch.piece);
          }
        }
        folder.files.Add(e.name, e.length);
      }
      if (folder.key.empty()) folder.key = GamePathKey(folder.gamePath);
      folder.byLower = IndexNames(folder.files);
    }
    held.reset();
    lock.lock();
    for (auto it = folder.folders.rbegin(); it != folder.folders.rend(); ++it) listing.queue.push_back(it->get());
    folder.ready = true;
    const size_t listers = listing.pool.size() + 1;
    if (listers < listing.threads && listing.queue.size() >= kFoldersPerThread * listers) {
      listing.pool.emplace_back([this, &listing] { ListWork(listing); });
    }
    listing.changed.notify_all();
  }

  // The walk over what the listing lists, in its order: as WalkPlain, which
  // takes over where the listing did not list what is in a folder.
  void WalkListed(Listing& listing, ListScratch& scratch, Listed& listed) {
    {
      std::unique_lock lock(listing.mutex);
      while (!listed.ready) {
        if (listing.queue.empty()) {
          listing.changed.wait(lock);
        } else {
          ListNext(listing, lock, scratch);
        }
      }
    }
    if (!listed.listed) return;
    if (!listed.expanded) return WalkPlain(listed.path, listed.gamePath);
    if (listed.self && !walked_.insert(listed.self->id).second) return;
    std::string shown = listed.path;
    ViewFolder& folder =
        AddFolder(ViewFolder{&sources_.fs, std::move(listed.path), std::move(shown), std::move(listed.gamePath), true,
                             std::move(listed.files), std::move(listed.byLower), true},
                  listed.key);
    // As ReadTemplates.
    const bool shadowed = folders_.at(listed.key).size() > 1;
    for (ListedTemplate& t : listed.read) {
      if (shadowed) {
        const ViewFile* first = FindBelowObjects(listed.key, t.name, t.key);
        if (first == nullptr || first->fs != folder.fs || first->path != t.view.path) continue;
      }
      const auto [it, added] = found_.try_emplace(t.key);
      if (added) it->second = std::move(t.view);
      if (EndsWith(t.name, ".con")) roots_.push_back(&it->first);
      kept_[std::move(t.key)] = std::move(t.kept);
    }
    listed.read = {};
    for (const std::unique_ptr<Listed>& below : listed.folders) WalkListed(listing, scratch, *below);
  }

  void WalkPlain(const std::string& path, const std::string& gamePath) {
    std::optional<FileInfo> self;
    std::optional<std::vector<DirEntry>> entries = sources_.fs.ListFolderAndStat(path, self);
    if (!entries) return;
    if (self && !walked_.insert(self->id).second) return;
    std::vector<DirEntry> folders;
    ViewFolder folder{&sources_.fs, path, path, gamePath, true, {}};
    for (DirEntry& e : *entries) {
      if (e.hidden || (e.kind != EntryKind::File && e.kind != EntryKind::Folder)) continue;
      if (e.link && !links_.StaysBelowRoot(JoinShown(path, e.name))) continue;
      if (e.kind == EntryKind::File) {
        folder.files.Add(e.name, e.length);
      } else {
        folders.push_back(std::move(e));
      }
    }
    ReadTemplates(AddFolder(std::move(folder)));
    for (const DirEntry& e : folders) WalkPlain(JoinShown(path, e.name), gamePath + "/" + e.name);
  }

  void WalkArchive(const FileSystem& archive, const std::string& shown, const std::string& path,
                   const std::string& gamePath, bool inMod) {
    std::optional<std::vector<DirEntry>> entries = archive.ListFolder(path);
    if (!entries) return;
    std::vector<DirEntry> folders;
    ViewFolder folder{&archive, path, shown, gamePath, inMod, {}};
    for (DirEntry& e : *entries) {
      if (e.hidden || (e.kind != EntryKind::File && e.kind != EntryKind::Folder)) continue;
      if (e.kind == EntryKind::File) {
        folder.files.Add(e.name, e.length);
      } else {
        folders.push_back(std::move(e));
      }
    }
    ReadTemplates(AddFolder(std::move(folder)));
    for (const DirEntry& e : folders) {
      WalkArchive(archive, JoinShown(shown, e.name), JoinShown(path, e.name), gamePath + "/" + e.name, inMod);
    }
  }

  // The file the game finds at a path below the mod root (its parts).
  // (Under lookups_ while the .con files are read on several threads, as
  // FindBelowObjects and FileOf are.)
  const ViewFile* Find(const std::vector<std::string_view>& parts, std::string& key) {
    const std::lock_guard lock(lookups_);
    key = LowerAscii(JoinParts(parts));
    if (!parts.empty() && SameNameToGame(parts.front(), "objects")) {
      // The walk listed all of the top folder objects.
      const size_t cut = key.find_last_of('/');
      if (cut == std::string::npos) return nullptr;
      return FindBelowObjects(key.substr(0, cut), key.substr(cut + 1), key);
    }
    key.insert(0, 1, '\n');  // kept apart from the keys below objects
    if (const auto it = outside_.find(key); it != outside_.end()) return it->second ? &*it->second : nullptr;
    std::optional<ViewFile>& slot = outside_[key];
    if (const std::optional<std::string> found = FindFileBelow(sources_.fs, sources_.modRoot, JoinParts(parts))) {
      // A file system that resolves no path has no links to follow out.
      if (!links_.RootReal() || links_.StaysBelowRoot(*found)) {
        const std::optional<FileInfo> info = sources_.fs.Stat(*found);
        if (info && info->kind == EntryKind::File && !info->hidden) {
          slot = ViewFile{&sources_.fs, *found, *found, JoinParts(parts), info->length};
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

  // The folder of a file being read, made when a mesh is first looked for
  // from it: its path as Relative gives it, and the key of Meshes below it.
  struct HereFolder {
    bool made = false;
    bool belowObjects = false;
    std::string path;
    std::string meshesKey;
  };

  // Whether a file of the name (lower case) is in a folder of the view below
  // the top folder objects whose key is folderKey.
  bool ThereBelowObjects(const std::string& folderKey, std::string_view name) {
    const auto places = folders_.find(folderKey);
    if (places == folders_.end()) return false;
    for (const std::unique_ptr<ViewFolder>& folder : places->second) {
      if (IndexOf(*folder, name)) return true;
    }
    return false;
  }

  // The path of a mesh named by a template in the file at gamePath, and
  // whether the view holds it.
  std::string MeshPath(std::string_view gamePath, HereFolder& here, std::string_view name, std::string_view extension,
                       bool& found) {
    // A name of one component, the usual one: the folder's path and key are
    // made once for the file.
    if (!name.empty() && name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos) {
      if (!here.made) {
        here.made = true;
        std::vector<std::string_view> parts = SplitAtSeparators(gamePath);
        if (!parts.empty()) parts.pop_back();
        here.belowObjects = !parts.empty() && SameNameToGame(parts.front(), "objects");
        here.path = JoinParts(parts);
        here.meshesKey = LowerAscii(here.path) + (here.path.empty() ? "meshes" : "/meshes");
      }
      std::string file = std::string(name) + "." + std::string(extension);
      std::string path = (here.path.empty() ? "Meshes/" : here.path + "/Meshes/") + file;
      if (here.belowObjects) {
        found = ThereBelowObjects(here.meshesKey, LowerAscii(file));
        return path;
      }
    }
    const std::string named = "Meshes/" + std::string(name) + "." + std::string(extension);
    const std::optional<std::vector<std::string_view>> parts = Relative(gamePath, named);
    found = false;
    if (!parts) return std::string(GetFolder(gamePath)) + named;
    std::string key;
    found = Find(*parts, key) != nullptr;
    return JoinParts(*parts);
  }

  // What is kept of a file (with its key), read now unless the walk read
  // it; and its index in the files read, given when it is first entered.
  const std::pair<const std::string, KeptFile>& Kept(const std::string& key, const ViewFile& file) {
    const std::lock_guard lock(lookups_);
    const auto [it, added] = kept_.try_emplace(key);
    if (added) {
      std::string error;
      ReadKept(it->second, file.fs->OpenRead(file.path, error), piece_);
    }
    return *it;
  }
  size_t FileIndex(Trace::File& file) {
    const auto [it, added] = fileIndex_.try_emplace(*file.key, out_.files.size());
    if (added) out_.files.push_back(std::move(file.made));
    return it->second;
  }

  // Each command is kept once. A file read for the first time cannot repeat
  // what is kept, so its items are only noted; once it is entered again,
  // they and everything it gives from then on are keyed (KeyOf) and
  // checked against the keys kept.
  // A file first entered in a trace put in whole (Replay) notes only that
  // trace, whose items are noted by file when one of its files is entered
  // again (Spread).
  enum class List : uint8_t { Geometries, LodDistances, Collisions, References, Includes };
  static constexpr uint32_t kNoTrace = UINT32_MAX;
  struct FileItems {
    bool entered = false;
    bool keyed = false;
    uint32_t trace = kNoTrace;                       // the trace put in whole it was first entered in (traceItems_)
    std::vector<std::pair<List, uint32_t>> items{};  // until keyed
  };
  // Where the items a trace put in whole lie in each list: [begin, end).
  struct TraceItems {
    size_t begin[5];
    size_t end[5];
    bool spread = false;
  };

  static std::string PlaceKey(char kind, const TemplatePlace& at, std::string_view name) {
    return std::string(1, kind) + Decimal(static_cast<int64_t>(at.file)) + ":" + Decimal(at.line) +
           (at.inIfBlock ? "i:" : ":") + std::string(name);
  }
  static std::string KeyOf(const GeometryTemplate& g) { return PlaceKey('g', g.at, g.name); }
  static std::string KeyOf(const LodDistanceSetting& d) {
    return PlaceKey('l', d.at, d.geometry + "\n" + Decimal(d.geom) + "\n" + Decimal(d.lod) + "\n" + d.distanceText);
  }
  static std::string KeyOf(const CollisionTemplate& c) { return PlaceKey('c', c.at, c.name); }
  static std::string KeyOf(const TemplateReference& r) {
    return PlaceKey(r.kind == TemplateReference::Kind::Geometry ? 'o' : 'p', r.at, r.name);
  }
  static std::string KeyOf(const IncludeProblem& p) {
    return PlaceKey(static_cast<char>('0' + static_cast<int>(p.fault)), p.at, p.named);
  }

  template <typename T>
  void Once(List list, std::vector<T>& to, T item) {
    FileItems& file = fileItems_[item.at.file];
    if (file.keyed) {
      if (!seen_.insert(KeyOf(item)).second) return;
    } else {
      file.items.emplace_back(list, static_cast<uint32_t>(to.size()));
    }
    to.push_back(std::move(item));
  }

  // Notes the items of a trace put in whole by file, for the files of it
  // not keyed yet.
  void Spread(uint32_t trace) {
    TraceItems& t = traceItems_[trace];
    if (t.spread) return;
    t.spread = true;
    const auto note = [&](List list, const auto& items) {
      const auto n = static_cast<size_t>(list);
      for (size_t i = t.begin[n]; i < t.end[n]; ++i) {
        FileItems& file = fileItems_[items[i].at.file];
        if (file.trace == trace) file.items.emplace_back(list, static_cast<uint32_t>(i));
      }
    };
    note(List::Geometries, out_.geometries);
    note(List::LodDistances, out_.lodDistances);
    note(List::Collisions, out_.collisions);
    note(List::References, out_.references);
    note(List::Includes, out_.includes);
  }

  // A file entered again: keys what it gave before.
  void KeyItems(FileItems& file) {
    if (file.trace != kNoTrace) Spread(file.trace);
    for (const auto& [list, i] : file.items) {
      switch (list) {
        case List::Geometries: seen_.insert(KeyOf(out_.geometries[i])); break;
        case List::LodDistances: seen_.insert(KeyOf(out_.lodDistances[i])); break;
        case List::Collisions: seen_.insert(KeyOf(out_.collisions[i])); break;
        case List::References: seen_.insert(KeyOf(out_.references[i])); break;
        case List::Includes: seen_.insert(KeyOf(out_.includes[i])); break;
      }
    }
    file.items = {};
    file.keyed = true;
  }

  void Enter(const std::string& key, const ViewFile& file, std::span<const std::string> args, bool inIfBlock,
             State& state) {
    const auto& [keptKey, kept] = Kept(key, file);
    state.stack.push_back(key);
    // kept_ and the view's maps keep their elements where they are as they
    // grow, and a file's commands do not change once read.
    Trace& trace = state.trace;
    const uint32_t fileIndex = trace.LocalIndex(&keptKey, &file, &kept);
    if (trace.entered.size() <= fileIndex) {
      trace.entered.resize(fileIndex + 1, 0);
      trace.problems.resize(fileIndex + 1, 0);
    }
    ++trace.entered[fileIndex];
    trace.events.emplace_back(Trace::Event::Enter, fileIndex);
    const std::string& gamePath = file.gamePath;
    HereFolder here;
    std::vector<std::string> substituted;
    std::vector<std::string_view> words;
    for (const Command& command : kept.commands) {
      const TemplatePlace at{fileIndex, command.line, command.inIfBlock || inIfBlock};
      // Only a word holding "v_arg" changes with the arguments.
      words.clear();
      if (command.hasArgument) {
        substituted.clear();
        for (uint32_t n = 0; n < command.wordCount; ++n) {
          substituted.push_back(Substitute(kept.Word(command.firstWord + n), args));
        }
        words.assign(substituted.begin(), substituted.end());
      } else {
        for (uint32_t n = 0; n < command.wordCount; ++n) words.push_back(kept.Word(command.firstWord + n));
      }
      const auto word = [&](size_t n) { return n < words.size() ? words[n] : std::string_view(); };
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
          Include(gamePath, std::string(word(0)), passed, at, state);
          break;
        }
        case Op::GeometryCreate: {
          if (word(1).empty()) break;
          GeometryTemplate g{
              std::string(word(1)), std::string(word(0)), KindOfName(word(0)), {}, false, std::nullopt, at};
          if (g.meshKind) {
            g.mesh = MeshPath(gamePath, here, g.name, ExtensionOf(*g.meshKind), g.found);
            if (!g.found) {
              for (const MeshKindInfo& other : kMeshKinds) {
                bool there = false;
                if (other.kind == *g.meshKind) continue;
                MeshPath(gamePath, here, g.name, other.extension, there);
                if (there) {
                  g.otherKind = other.kind;
                  break;
                }
              }
            }
          }
          state.active = g.name;
          trace.Add(Trace::Event::Geometry, trace.geometries, std::move(g));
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
          std::string distanceText(word(2));
          const std::optional<double> distance = RealNumber(distanceText);
          if (!geom || !lod || !distance) break;
          trace.Add(Trace::Event::LodDistance, trace.lodDistances,
                    LodDistanceSetting{state.active, *geom, *lod, *distance, std::move(distanceText), at});
          break;
        }
        case Op::CollisionCreate: {
          if (word(0).empty()) break;
          CollisionTemplate c{std::string(word(0)), {}, false, at};
          c.mesh = MeshPath(gamePath, here, c.name, "collisionmesh", c.found);
          trace.Add(Trace::Event::Collision, trace.collisions, std::move(c));
          break;
        }
        case Op::ObjectGeometry:
        case Op::ObjectCollision: {
          if (word(0).empty()) break;
          const TemplateReference::Kind kind =
              command.op == Op::ObjectGeometry ? TemplateReference::Kind::Geometry : TemplateReference::Kind::Collision;
          trace.Add(Trace::Event::Reference, trace.references, TemplateReference{kind, std::string(word(0)), at});
          break;
        }
      }
    }
    state.stack.pop_back();
  }

  void Include(const std::string& fromGamePath, const std::string& named, const std::vector<std::string>& args,
               const TemplatePlace& at, State& state) {
    const auto problem = [&](IncludeFault fault) { state.trace.Problem(IncludeProblem{fault, named, at}, fault); };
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
    if (const auto it = state.memo.find(memoKey); it != state.memo.end()) {
      state.active = it->second;
      return;
    }
    if (++state.followed > kTemplateIncludeLimit) return problem(IncludeFault::TooMany);
    Enter(key, *file, args, at.inIfBlock, state);
    state.memo[memoKey] = state.active;
  }

  const TemplateSources& sources_;
  ObjectTemplates& out_;
  std::mutex lookups_;  // the view's lookups and kept_, while the .con files are read
  RootLinkRule links_;
  std::unordered_set<FolderId, FolderIdHash> walked_;
  // The folders below the top folder objects, by GamePathKey, each path's
  // places in the view's order; the files found in them, by GamePathKey.
  std::unordered_map<std::string, std::vector<std::unique_ptr<ViewFolder>>> folders_;
  std::unordered_map<std::string, ViewFile> found_;
  std::unordered_map<std::string, std::optional<ViewFile>> outside_;  // looked up below the mod root
  std::vector<const std::string*> roots_;  // the .con files (their keys in found_), in the order walked
  std::unordered_map<std::string, KeptFile> kept_;
  std::unordered_map<std::string_view, size_t> fileIndex_;  // by key (in kept_): index in out_.files
  std::vector<FileItems> fileItems_;                   // by index in out_.files
  std::vector<TraceItems> traceItems_;                 // the traces put in whole, in order
  std::unordered_set<std::string> seen_;
  struct ToRead {
    KeptFile* kept;
    const ViewFile* file;
  };
  std::unordered_map<size_t, size_t> includesKept_;    // include problems kept, by file index
  std::vector<ToRead> toRead_;                         // the template files the walk met, to read
  std::string piece_;                                  // the bytes read last, for a file read later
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
  std::string key = GamePathKey(path);
  for (const std::string& archive : archiveKeys) {
    if (key.size() > archive.size() + 1 && key.starts_with(archive) && key[archive.size()] == '/') {
      return "objects/" + key.substr(archive.size() + 1);
    }
  }
  // Below the mod root: after its key and a "/", unless the root is "".
  size_t cut = 0;
  if (!modRootKey.empty()) {
    if (key.size() <= modRootKey.size() || !key.starts_with(modRootKey) || key[modRootKey.size()] != '/') {
      return std::nullopt;
    }
    cut = modRootKey.size() + 1;
  }
  const std::string_view below = std::string_view(key).substr(cut);
  if (!below.starts_with("objects/") || below.size() == 8) return std::nullopt;
  key.erase(0, cut);
  return key;
}

}  // namespace vellmark
