#include "scan/scan_engine.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <future>
#include <thread>
#include <unordered_set>

#include "analysis/mesh_checks.h"
#include "analysis/mount_lists.h"
#include "analysis/object_templates.h"
#include "platform/archive_file_system.h"
#include "platform/cores.h"
#include "scan/mesh_file.h"
#include "scan/worker_pool.h"
#include "util/path.h"
#include "util/text.h"

namespace vellmark {
namespace {

// How far the walk may run ahead of the events: files of the kind listed
// but not yet delivered, per worker, and entries of any sort. Each file
// waiting holds its finished row, not its mesh (a worker holds one mesh at
// a time), so this bounds the memory beyond the workers' meshes.
constexpr size_t kFilesAheadPerJob = 32;
constexpr size_t kItemsAhead = 4096;
// While the object templates are read, the walk goes on and loads files on
// every thread, the scanning one too, by at most this many files and
// entries: their finished rows wait for the templates' checks.
constexpr size_t kFilesAheadOfTemplates = 8192;
constexpr size_t kItemsAheadOfTemplates = 16384;
constexpr int kMaxJobs = 256;

// One file of the kind: loaded, checked and estimated by whichever thread
// takes it first; its row and messages are delivered in scan order.
struct FileJob {
  std::string path;  // "/" already turned into "\"
  std::string name;  // the entry's name in its folder
  // The folder, where the file system holds it open: the file is opened
  // and measured relative to it. Let go once the file is loaded.
  std::shared_ptr<const HeldFolder> folder;
  ResultRow row;     // everything but the ID
  // What the events made of the row (ScanEvents::PrepareRow), when they
  // make something of it: on the worker that loaded the file, unless the
  // templates' checks still add to the row on delivery.
  std::string prepared;
  bool isPrepared = false;
  std::vector<int32_t> lods;  // each geom's LODs, for the template checks
  std::exception_ptr exception;
  std::atomic<bool> done{false};  // set under Pool::mutex_ once the job was submitted
};

// What the walk has found, in scan order, waiting to be delivered.
struct Item {
  enum class Type : uint8_t {
    Event,        // *event, as it is
    Checkpoints,  // count checkpoints: files not of the kind, or a sub folder
    File,         // a checkpoint, then the job's row
  };
  explicit Item(Type t) : type(t) {}
  explicit Item(ScanEvent e) : type(Type::Event), event(std::make_unique<ScanEvent>(std::move(e))) {}

  Type type;
  std::unique_ptr<ScanEvent> event;
  size_t count = 0;
  std::unique_ptr<FileJob> job;
  bool checkpointed = false;  // File: its checkpoint was delivered
};

// The object templates of a run that reads them: read on a thread of their
// own while the walk begins, which then also readies the checks of each
// mesh and makes the rows of the template files, none of which needs the
// walk. The walk loads files ahead while they are read (Ready), and waits
// for them when it can go no further, before it delivers the first row,
// whose mesh they check.
class TemplateRun {
 public:
  TemplateRun(TemplateSources sources, MeshKindSet kinds, bool seesWhole) {
    reading_ = std::async(std::launch::async, [this, sources = std::move(sources), kinds, seesWhole] {
      auto read = std::make_unique<Read>();
      read->templates = ReadObjectTemplates(sources);
      read->meshChecks.emplace(read->templates, kinds, seesWhole);
      read->fileRows = FileRowsOf(read->templates, kinds, seesWhole);
      // The checks of a mesh keep what they need of the distances and the
      // files; the rest is let go here rather than on the scanning thread
      // at the run's end.
      ObjectTemplates& t = read->templates;
      t.geometries = {};
      t.collisions = {};
      t.references = {};
      t.includes = {};
      done_.store(true, std::memory_order_release);
      return read;
    });
  }
  ~TemplateRun() {
    if (reading_.valid()) reading_.wait();
  }

  // Whether the templates are read and checked, without waiting (asked at
  // every step of the walk: a future's wait_for may cost a system call).
  bool Ready() {
    if (!read_ && done_.load(std::memory_order_acquire)) Get();
    return read_ != nullptr;
  }
  // Waits until they are.
  void Wait() { Get(); }
  // lod-distance and unused-mesh on a mesh's row, after its own findings.
  void CheckMesh(ResultRow& row, std::vector<int32_t> lods) {
    if (row.readFailed) return;
    std::vector<Finding> found =
        Get().meshChecks->Check(TemplateMesh{row.filename, row.kind, std::move(lods), row.size});
    AddFindings(std::move(found), row.error, row.findings, row.findingsNotListed);
  }
  // The rows of the template files with findings, in the order read.
  std::vector<ResultRow>& FileRows() { return Get().fileRows; }

 private:
  struct Read {
    ObjectTemplates templates;                     // once read: its files and distances only
    std::optional<TemplateMeshChecks> meshChecks;  // on templates
    std::vector<ResultRow> fileRows;
  };

  static std::vector<ResultRow> FileRowsOf(const ObjectTemplates& t, MeshKindSet kinds, bool seesWhole) {
    std::vector<ResultRow> rows;
    for (TemplateFileFindings& file : CheckTemplates({t, {}, kinds, seesWhole}).files) {
      ResultRow& row = rows.emplace_back();
      row.isTemplate = true;
      row.filename = t.files[file.file].path;
      std::replace(row.filename.begin(), row.filename.end(), '/', '\\');
      row.size = t.files[file.file].length;
      AddFindings(std::move(file.findings), row.error, row.findings, row.findingsNotListed, file.notListed);
    }
    return rows;
  }

  Read& Get() {
    if (!read_) read_ = reading_.get();
    return *read_;
  }

  std::atomic<bool> done_{false};  // set by the reading thread as it ends
  std::future<std::unique_ptr<Read>> reading_;
  std::unique_ptr<Read> read_;
};

}  // namespace

// What a thread that loads files keeps from one to the next, so that most
// files need no allocation: the mesh with its lists and buffers, and the
// list of its textures. (Not thread_local: the Windows build crashed in
// the threads library's clean-up destroying such an object at a thread's
// end.)
struct ScanEngine::Worker {
  MeshState mesh;
  std::vector<NamedTexture> textures;  // its texts point into mesh
};

// One run: the walk, which lists folders ahead of the events, and the
// delivery of what it found, in order, on the scanning thread.
class ScanEngine::Walk {
 public:
  // archives: the file system that enters them, which fs is, when the
  // request reads archives; plain: the one below it, where archives are
  // files (fs itself without archives): texture paths are looked up there
  // and then in the archives the mod mounts (mounts, when read), never in
  // an archive no list mounts.
  Walk(const FileSystem& fs, const ArchiveFileSystem* archives, const FileSystem& plain, const MountedTextures* mounts,
       Worker& worker, const ScanRequest& request, ScanEvents& events, const StopFlag& stop, TemplateRun* templates)
      : fs_(fs),
        worker_(worker),
        events_(events),
        stop_(stop),
        settings_{.fastMode = request.fastMode,
                  .texturesSeenWhole = mounts != nullptr && mounts->SeesWhole(),
                  .listFoundTextures = request.listFoundTextures,
                  .listTexturePlaces = request.listTexturePlaces,
                  .keepLods = templates != nullptr,
                  .thresholds = request.thresholds},
        prepares_(events.PreparesRows()),
        kinds_(request.kinds),
        modRoot_(ModRootOf(request)),
        startBelowRoot_(!request.subPath.empty()),
        links_(fs, modRoot_),
        textures_(plain, modRoot_),
        jobs_(JobsOf(request)),
        archives_(archives),
        templates_(templates) {
    if (mounts) {
      // An archive below the mod root is named as its files are, below it.
      textures_.SetFallback([mounts, root = modRoot_](std::string_view t) {
        std::optional<TextureFile> file = mounts->FindFile(t);
        if (file && file->facts && file->facts->place.starts_with(root)) {
          TextureFacts facts = *file->facts;
          facts.place.erase(0, root.size());
          file->facts = std::make_shared<const TextureFacts>(std::move(facts));
        }
        return file;
      });
    }
  }

  // Walks the tree from path; false when a stop ended it.
  bool Run(std::string path);
  // After a walk that ended: the template files' rows, each after a
  // checkpoint; false when a stop ended them.
  bool DeliverTemplateRows();

 private:
  // A folder the walk is in: its entries and the next to take.
  struct Level {
    std::string path;
    std::vector<DirEntry> files;  // plain files, and dangling links
    size_t nextFile = 0;
    std::vector<DirEntry> folders;
    size_t nextFolder = 0;
    // The folder held open for its files' jobs, until all are queued.
    std::shared_ptr<const HeldFolder> held;
  };

  // Takes the walk one step further (enters and lists a folder, takes one
  // file or a run of files not of the kind, or one sub folder), adding what
  // it finds to items_. False when the walk is complete.
  bool Step();
  void Enter(std::string path);
  void AddFile(const Level& level, const DirEntry& entry, MeshKind kind);
  // A file of the kind that is not opened, for the reason given.
  void AddFailedFile(const Level& level, const std::string& name, MeshKind kind, std::string_view reason);
  void AddCheckpoints(size_t count);
  void AddSkipped(SkippedFolder::Reason reason, std::string folder, std::string target);
  // For the top of an archive: a walk failure when it cannot be read (false
  // when it can, or when path is no archive's top), and the names in it
  // that it leaves out.
  bool AddArchiveFailure(const std::string& path);
  void AddArchiveProblems(const std::string& path);
  void AddWalkFailure(WalkFailure::Reason reason, std::string path, std::string detail);

  // Delivers the items at the front that are ready. False once a stop was
  // seen at a checkpoint.
  bool DeliverReady();
  void Deliver(Item& item);
  bool Checkpoint();

  // Loads, checks and estimates one file; runs on any thread.
  void Load(FileJob& job, Worker& worker);
  bool WalkAhead() const;
  // Whether the run reads the object templates and they are not ready yet.
  bool ReadingTemplates() const;
  // Loads files found ahead of the front, which waits for the templates:
  // false when none is left to load.
  bool LoadAhead();

  const FileSystem& fs_;
  Worker& worker_;  // the scanning thread's
  ScanEvents& events_;
  const StopFlag& stop_;
  const MeshScanSettings settings_;
  const bool prepares_;  // events_.PreparesRows()
  const MeshKindSet kinds_;
  const std::string modRoot_;
  const bool startBelowRoot_;  // a sub path was given
  RootLinkRule links_;         // which links the walk follows
  TextureLookup textures_;  // caches what it found for the run; shared by the workers
  const int jobs_;
  const ArchiveFileSystem* archives_;  // the file system, when it enters archives
  TemplateRun* templates_;             // when the run reads the templates

  int32_t itemCount_ = 0;
  std::vector<Level> levels_;         // the walk's own stack, outermost first
  std::optional<std::string> enter_;  // a folder to enter at the next step
  // Every folder walked so far (its identity only: a tree of many folders
  // costs a few dozen bytes for each).
  std::unordered_set<FolderId, FolderIdHash> walked_;
  std::deque<Item> items_;
  size_t filesAhead_ = 0;             // File items in items_
  size_t loadFrom_ = 0;               // alone: items_ before this index are loaded or no files
  // Last, so it ends first: its workers use the members above.
  std::unique_ptr<WorkerPool<FileJob, Worker>> pool_;
};

ScanEngine::ScanEngine(const FileSystem& fs) : fs_(fs), worker_(std::make_unique<Worker>()) {}

ScanEngine::~ScanEngine() = default;

std::string ScanEngine::StartFolderOf(const ScanRequest& request) {
  const std::string& root = request.modRoot;
  if (root.empty() || !IsSeparator(root.back())) return ModRootOf(request) + "\\" + request.subPath + "\\";
  std::string start = root;
  while (start.size() > 1 && IsSeparator(start[start.size() - 2])) start.pop_back();
  if (!request.subPath.empty()) start += request.subPath + "\\";
  return start;
}

std::string ScanEngine::StartFolderFound(const FileSystem& fs, const ScanRequest& request) {
  std::string start = StartFolderOf(request);
  if (request.subPath.empty() || fs.IgnoresCase()) return start;
  if (const std::optional<FileInfo> info = fs.Stat(start); info && info->kind == EntryKind::Folder) return start;
  // The start ends in the sub path and "\": the rest is what it is joined to.
  std::string path = start.substr(0, start.size() - request.subPath.size() - 1);
  for (const std::string_view part : PathParts(request.subPath)) {
    if (part == "..") return start;  // the folder above: nothing to match
    const std::optional<std::vector<DirEntry>> entries = fs.ListFolder(path);
    if (!entries) return start;
    const DirEntry* match = nullptr;
    for (const DirEntry& e : *entries) {
      if (e.kind != EntryKind::Folder || e.hidden) continue;
      if (e.name == part) {
        match = &e;
        break;
      }
      if (match == nullptr && SameNameToGame(e.name, part)) match = &e;
    }
    if (match == nullptr) return start;
    path += match->name;
    path += '\\';
  }
  return path;
}

std::optional<std::string> ScanEngine::SubPathProblem(std::string_view subPath) {
  if (!subPath.empty() && IsSeparator(subPath.front())) return "it is an absolute path";
  if (subPath.size() >= 2 && subPath[1] == ':' && ((subPath[0] | 0x20) >= 'a' && (subPath[0] | 0x20) <= 'z')) return "it names a drive";
  int depth = 0;
  size_t start = 0;
  while (start <= subPath.size()) {
    size_t end = start;
    while (end < subPath.size() && !IsSeparator(subPath[end])) ++end;
    const std::string_view part = subPath.substr(start, end - start);
    if (part == "..") {
      if (--depth < 0) return "its \"..\" leads out of the mod root";
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return std::nullopt;
}

int ScanEngine::JobsOf(const ScanRequest& request) {
  if (request.jobs > 0) return std::min(request.jobs, kMaxJobs);
  return static_cast<int>(std::min<unsigned>(UsableCores(), kMaxJobs));
}

namespace {

// The archives a request's mount lists mount, opened through the file
// system the walk enters archives with, so that each is opened once; and
// what the run sees, for ScanEvents::ModViewRead.
// The lists are read through fs, where archives are files.
std::unique_ptr<MountedTextures> MountArchives(const FileSystem& fs, const ArchiveFileSystem& archives,
                                               const ScanRequest& request, ModView& view, MountLists& lists) {
  lists = ReadMountLists(fs, request.modRoot,
                         request.gameRoot.empty() ? std::nullopt : std::optional<std::string_view>(request.gameRoot));
  auto mounts = std::make_unique<MountedTextures>(archives, lists);
  view.archives = true;
  view.warnings = lists.failures;
  for (std::string& m : lists.MissingMessages()) view.warnings.push_back(std::move(m));
  for (const std::string& m : mounts->Failures()) view.warnings.push_back(m);
  view.archivesNotFound = mounts->ArchivesNotFound();
  view.archivesUnreadable = mounts->ArchivesUnreadable();
  view.gap = mounts->Gap();
  view.gameRoot = lists.gameRoot;
  for (const Mount& m : lists.mounts) {
    if (m.belowModRoot) continue;
    ++view.archivesOutsideModRoot;
    if (!m.path.empty()) ++view.archivesInGameRoot;
  }
  return mounts;
}

}  // namespace

void ScanEngine::Run(const ScanRequest& request, ScanEvents& events, const StopFlag& stop) {
  {
    ModView view;
    std::optional<ArchiveFileSystem> archives;
    std::unique_ptr<MountedTextures> mounts;
    MountLists lists;
    if (request.archives) {
      archives.emplace(fs_);
      mounts = MountArchives(fs_, *archives, request, view, lists);
    } else {
      view.gap = "only the mod root was searched";
    }
    view.templates = request.templates;
    // The templates are read beside the walk; they are looked up as
    // textures are: below the mod root, then in the archives mounted at
    // Objects.
    std::optional<TemplateRun> templates;
    if (request.templates) {
      TemplateSources sources{fs_, request.modRoot};
      if (archives) sources.archives = ArchivesAtObjects(*archives, lists, request.modRoot);
      templates.emplace(std::move(sources), request.kinds, view.gap.empty());
    }
    events.ModViewRead(view);
    const FileSystem& walked = archives ? static_cast<const FileSystem&>(*archives) : fs_;
    Walk walk(walked, archives ? &*archives : nullptr, fs_, mounts.get(), *worker_, request, events, stop,
              templates ? &*templates : nullptr);
    if (walk.Run(StartFolderFound(walked, request))) walk.DeliverTemplateRows();
  }
  if (stop.Requested()) events.Stopped();
  else events.Finished();
}

bool ScanEngine::Walk::Run(std::string path) {
  // The workers beside this thread; it loads files itself while it waits.
  // They end (and the jobs they did not begin are dropped) before the walk
  // is left, however it is left.
  if (jobs_ > 1) {
    pool_ = std::make_unique<WorkerPool<FileJob, Worker>>(jobs_ - 1,
                                                          [this](FileJob& job, Worker& worker) { Load(job, worker); });
  }
  struct PoolEnd {
    std::unique_ptr<WorkerPool<FileJob, Worker>>& pool;
    ~PoolEnd() { pool.reset(); }
  } poolEnd{pool_};

  enter_ = std::move(path);
  bool walking = true;
  while (true) {
    if (!DeliverReady()) return false;
    if (walking && (items_.empty() || WalkAhead())) {
      walking = Step();
      continue;
    }
    if (items_.empty()) return true;
    FileJob& job = *items_.front().job;
    if (!job.done.load(std::memory_order_acquire)) {
      // The front is a file whose row is not ready: with workers, run the
      // jobs none has taken until it is done; alone, load it here.
      if (pool_) {
        pool_->Await(job, worker_);
      } else {
        Load(job, worker_);
        job.done = true;
      }
      continue;
    }
    // The front's row is ready but the templates that check it are not:
    // load the files found meanwhile, and wait for the templates only when
    // the walk may go no further ahead. Without templates the front's job
    // was done just after DeliverReady looked: it is delivered next turn.
    if (stop_.Requested()) return false;
    if (!LoadAhead() && templates_ != nullptr) templates_->Wait();
  }
}

bool ScanEngine::Walk::ReadingTemplates() const { return templates_ && !templates_->Ready(); }

bool ScanEngine::Walk::WalkAhead() const {
  if (ReadingTemplates()) {
    return filesAhead_ < std::max(kFilesAheadOfTemplates, kFilesAheadPerJob * static_cast<size_t>(jobs_)) &&
           items_.size() < kItemsAheadOfTemplates;
  }
  // With one job every file is loaded in turn after the events before it,
  // so the walk takes a step only when all it found is delivered.
  if (!pool_) return false;
  return filesAhead_ < kFilesAheadPerJob * static_cast<size_t>(jobs_) && items_.size() < kItemsAhead;
}

bool ScanEngine::Walk::LoadAhead() {
  if (pool_) {
    // Runs the jobs no worker has taken, until the last one found is done.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
      if (it->type != Item::Type::File) continue;
      if (it->job->done.load(std::memory_order_acquire)) return false;
      pool_->Await(*it->job, worker_);
      return true;
    }
    return false;
  }
  for (; loadFrom_ < items_.size(); ++loadFrom_) {
    Item& item = items_[loadFrom_];
    if (item.type != Item::Type::File || item.job->done) continue;
    Load(*item.job, worker_);
    item.job->done = true;
    return true;
  }
  return false;
}

bool ScanEngine::Walk::Step() {
  if (enter_) {
    std::string path = std::move(*enter_);
    enter_.reset();
    Enter(std::move(path));
    return true;
  }
  if (levels_.empty()) return false;
  Level& level = levels_.back();
  if (level.nextFile < level.files.size()) {
    // A run of files not of the kind costs one item; a file of the kind
    // ends the step.
    size_t skipped = 0;
    while (level.nextFile < level.files.size()) {
      const DirEntry& entry = level.files[level.nextFile];
      const std::optional<MeshKind> kind = KindOfExtension(LowerAscii(GetExtension(level.path + entry.name)));
      if (!kind || !kinds_.Has(*kind)) {
        ++skipped;
        ++level.nextFile;
        continue;
      }
      AddCheckpoints(skipped);
      AddFile(level, entry, *kind);
      ++level.nextFile;
      return true;
    }
    AddCheckpoints(skipped);
    return true;
  }
  // Every file of the folder is queued: the jobs hold the folder from here.
  level.held.reset();
  if (level.nextFolder < level.folders.size()) {
    const DirEntry& entry = level.folders[level.nextFolder++];
    AddCheckpoints(1);
    std::string target;
    if (entry.name.find('\\') != std::string::npos) {
      AddWalkFailure(WalkFailure::Reason::NameHoldsBackslash, level.path, entry.name);
    } else if (entry.link && !links_.StaysBelowRoot(level.path + entry.name, &target)) {
      AddSkipped(SkippedFolder::Reason::LeavesModRoot, FoldBackslashes(level.path + entry.name + "\\"), std::move(target));
    } else {
      enter_ = level.path + entry.name + "\\";
    }
    return true;
  }
  levels_.pop_back();
  return true;
}

void ScanEngine::Walk::AddSkipped(SkippedFolder::Reason reason, std::string folder, std::string target) {
  ScanEvent event;
  event.kind = ScanEvent::Kind::FolderSkipped;
  event.skipped = SkippedFolder{reason, std::move(folder), std::move(target)};
  items_.emplace_back(std::move(event));
}

void ScanEngine::Walk::AddWalkFailure(WalkFailure::Reason reason, std::string path, std::string detail) {
  ScanEvent event;
  event.kind = ScanEvent::Kind::WalkFailed;
  event.failure = WalkFailure{reason, std::move(path), std::move(detail)};
  items_.emplace_back(std::move(event));
}

void ScanEngine::Walk::Enter(std::string path) {
  path = FoldBackslashes(path);
  const bool start = levels_.empty();
  // A sub path may lead through a link: the start folder, like every link,
  // must lead below the mod root.
  if (start && startBelowRoot_ && links_.RootReal() && fs_.Stat(path)) {
    std::string target;
    if (!links_.StaysBelowRoot(path, &target)) {
      AddSkipped(SkippedFolder::Reason::LeavesModRoot, std::move(path), std::move(target));
      return;
    }
  }
  std::optional<FileInfo> self;
  std::shared_ptr<const HeldFolder> held;
  std::optional<std::vector<DirEntry>> entries = fs_.ListFolderAndStatHeld(path, self, held);

  // Each real folder is walked once, where the walk first meets it: links
  // that lead back up, or twice to one folder, can neither make the walk
  // endless nor multiply its rows.
  if (self && self->kind == EntryKind::Folder) {
    if (!walked_.insert(self->id).second) {
      std::string real = fs_.RealPath(path).value_or(std::string());
      AddSkipped(SkippedFolder::Reason::WalkedAlready, std::move(path), std::move(real));
      return;
    }
  }
  {
    ScanEvent event;
    event.kind = ScanEvent::Kind::FolderEntered;
    event.folder = path;
    items_.emplace_back(std::move(event));
  }

  // Both lists are complete before the first entry is handled. A folder that
  // cannot be listed gives no entries and the user hears of it: as a missing
  // start folder when the walk's start is no folder, else as a walk failure,
  // and the walk goes on.
  Level level;
  if (entries) {
    for (DirEntry& e : *entries) {
      if (e.hidden) continue;
      if (e.kind == EntryKind::File || e.dangling) level.files.push_back(std::move(e));
      else if (e.kind == EntryKind::Folder) level.folders.push_back(std::move(e));
    }
  } else if (start && (!self || self->kind != EntryKind::Folder)) {
    ScanEvent event;
    event.kind = ScanEvent::Kind::StartFolderMissing;
    const std::optional<FileInfo> root = fs_.Stat(modRoot_);
    event.missing = MissingStart{!root || root->kind != EntryKind::Folder, path};
    items_.emplace_back(std::move(event));
  } else if (!AddArchiveFailure(path)) {
    AddWalkFailure(WalkFailure::Reason::CannotList, path, {});
  }
  if (entries) AddArchiveProblems(path);
  level.path = std::move(path);
  if (!level.files.empty()) level.held = std::move(held);
  levels_.push_back(std::move(level));
}

bool ScanEngine::Walk::AddArchiveFailure(const std::string& path) {
  if (archives_ == nullptr) return false;
  const ArchiveFileSystem::Split split = archives_->SplitPath(path);
  if (split.archiveLength + 1 != path.size() || split.archive) return false;
  AddWalkFailure(WalkFailure::Reason::ArchiveUnreadable, path.substr(0, split.archiveLength), split.error);
  return true;
}

void ScanEngine::Walk::AddArchiveProblems(const std::string& path) {
  if (archives_ == nullptr) return;
  const ArchiveFileSystem::Split split = archives_->SplitPath(path);
  if (split.archiveLength + 1 != path.size() || !split.archive) return;
  for (const ZipProblem& p : split.archive->Problems()) {
    AddWalkFailure(WalkFailure::Reason::ArchiveUnsafeName, path.substr(0, split.archiveLength), p.Text());
  }
}

void ScanEngine::Walk::AddCheckpoints(size_t count) {
  if (count == 0) return;
  if (!items_.empty() && items_.back().type == Item::Type::Checkpoints) {
    items_.back().count += count;
    return;
  }
  Item item(Item::Type::Checkpoints);
  item.count = count;
  items_.push_back(std::move(item));
}

void ScanEngine::Walk::AddFile(const Level& level, const DirEntry& entry, MeshKind kind) {
  // A name holding "\" (possible on POSIX) would read as more than one
  // component of the path, naming another file or leaving the tree; a
  // dangling link has nothing to read; a link must not lead out of the mod
  // root. Such a file has its row, and is never opened.
  std::string target;
  if (entry.name.find('\\') != std::string::npos) {
    AddFailedFile(level, entry.name, kind, "its name holds \"\\\"");
  } else if (entry.dangling) {
    AddFailedFile(level, entry.name, kind, "a link whose target does not exist");
  } else if (entry.link && !links_.StaysBelowRoot(level.path + entry.name, &target)) {
    AddFailedFile(level, entry.name, kind, "a link that leads out of the mod root");
  } else {
    auto job = std::make_unique<FileJob>();
    job->row.kind = kind;
    job->path = level.path + entry.name;
    job->name = entry.name;
    std::replace(job->path.begin(), job->path.end(), '/', '\\');
    job->folder = level.held;
    Item item(Item::Type::File);
    item.job = std::move(job);
    items_.push_back(std::move(item));
    ++filesAhead_;
    if (pool_) pool_->Submit(*items_.back().job);
  }
}

void ScanEngine::Walk::AddFailedFile(const Level& level, const std::string& name, MeshKind kind,
                                     std::string_view reason) {
  auto job = std::make_unique<FileJob>();
  job->row.kind = kind;
  job->path = level.path + name;
  std::replace(job->path.begin(), job->path.end(), '/', '\\');
  job->row.filename = job->path;
  if (name.find('\\') != std::string::npos) job->row.literalNameLength = static_cast<uint32_t>(name.size());
  job->row.readFailed = true;
  job->row.loadError = "cannot open file (" + std::string(reason) + "): " + ToNativePath(level.path) + name;
  job->done = true;
  Item item(Item::Type::File);
  item.job = std::move(job);
  items_.push_back(std::move(item));
  ++filesAhead_;
}

bool ScanEngine::Walk::Checkpoint() {
  events_.Checkpoint();
  return !stop_.Requested();
}

bool ScanEngine::Walk::DeliverReady() {
  while (!items_.empty()) {
    Item& item = items_.front();
    switch (item.type) {
      case Item::Type::Event:
        Dispatch(*item.event, events_);
        break;
      case Item::Type::Checkpoints:
        while (item.count > 0) {
          --item.count;
          if (!Checkpoint()) return false;
        }
        break;
      case Item::Type::File:
        if (!item.checkpointed) {
          item.checkpointed = true;
          if (!Checkpoint()) return false;
        }
        if (!item.job->done.load(std::memory_order_acquire) || ReadingTemplates()) return true;
        Deliver(item);
        --filesAhead_;
        break;
    }
    items_.pop_front();
    if (loadFrom_ > 0) --loadFrom_;
  }
  return true;
}

void ScanEngine::Walk::Deliver(Item& item) {
  FileJob& job = *item.job;
  if (job.exception) std::rethrow_exception(job.exception);
  if (templates_) templates_->CheckMesh(job.row, std::move(job.lods));
  job.row.id = ++itemCount_;
  if (!prepares_) {
    events_.Row(job.row);
    return;
  }
  if (!job.isPrepared) events_.PrepareRow(job.row, job.prepared);
  events_.PreparedRow(job.row, job.prepared);
}

bool ScanEngine::Walk::DeliverTemplateRows() {
  if (!templates_) return true;
  for (ResultRow& row : templates_->FileRows()) {
    if (!Checkpoint()) return false;
    row.id = ++itemCount_;
    if (prepares_) {
      std::string prepared;
      events_.PrepareRow(row, prepared);
      events_.PreparedRow(row, prepared);
    } else {
      events_.Row(row);
    }
  }
  return true;
}

void ScanEngine::Walk::Load(FileJob& job, Worker& worker) {
  try {
    job.row.filename = job.path;
    ScanMeshFile(fs_, MeshFilePlace{job.path, job.folder.get(), job.name}, textures_, settings_, worker.mesh,
                 worker.textures, job.row, &job.lods);
    // The template checks add to the row when it is delivered.
    if (prepares_ && !templates_) {
      events_.PrepareRow(job.row, job.prepared);
      job.isPrepared = true;
    }
  } catch (...) {
    job.exception = std::current_exception();
  }
  job.folder.reset();
}

}  // namespace vellmark
