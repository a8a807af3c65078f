#pragma once
// The scan engine: walks the folder tree below a mod root and turns every
// file of one mesh kind into a ResultRow. It knows no window: a request goes
// in, events come out in scan order on the thread that runs it, and a stop
// flag ends it early.
//
// The thread that runs a scan walks the tree and delivers the events; the
// files of the kind are loaded, checked and estimated on a pool of worker
// threads, which may run ahead of the events by a bounded number of files.
// Whatever the number of workers, the events are the same and come in the
// same order.
//
// Scan order: depth first, a folder's files before its sub folders, each
// folder's entries in the order the file system adapter lists them (byte
// order of the names). Hidden entries are never visited.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/check_thresholds.h"
#include "analysis/texture_memory.h"
#include "mesh/mesh_kind.h"
#include "mesh/mesh_state.h"
#include "platform/file_system.h"
#include "scan/result_row.h"
#include "scan/scan_events.h"

namespace vellmark {

// The one input of a run: what the command line's options and the
// window's inputs both fill.
struct ScanRequest {
  std::string modRoot;  // as typed; texture paths are resolved below it
  std::string subPath;  // the folder below modRoot the walk starts in; empty: modRoot itself
  // The kinds a walk lists: their files' rows come in scan order, with one
  // sequence of IDs.
  MeshKindSet kinds{MeshKind::Static};
  bool fastMode = false;  // skip the vertex and index blocks, and with them the NaN check
  // Threads that load files: 0 for one per core; 1 loads each file on the
  // thread that runs the scan, after the events before it, as a scan on one
  // thread would.
  int jobs = 0;
  // Enter every .zip archive like a folder (its entries' rows read
  // "ARCHIVE\ENTRY"), read the mod's mount lists, and resolve the texture
  // paths that name nothing below the mod root through the archives they
  // mount. The engine opens each archive once for the walk and the mounts.
  bool archives = false;
  // Where the mount lists' archives are looked for after the mod root;
  // empty: two levels above the mod root (GameRootOf).
  std::string gameRoot;
  // Rows list the texture files found (TextureTally::foundFiles), which
  // only a count of the distinct textures reads; a run that shows no such
  // count spares the copy of every path of every row.
  bool listFoundTextures = true;
  // With the found textures listed, also the materials naming each
  // (TextureTally::places), which only a texture's details read (Show
  // Details in the windows); the command line spares them.
  bool listTexturePlaces = true;
  // Read the mod's object templates (the .con files below its top folder
  // objects, through the archives mounted there with archives) and check
  // them: a row for each template file with findings after the walk's
  // rows, and lod-distance and unused-mesh on the rows of the meshes of the
  // kinds scanned.
  bool templates = false;
  // The numbers of the checks that have them (drawcalls, polycount): the
  // rules' own unless the mod's settings file sets others.
  CheckThresholds thresholds{};
};

// Set from any thread to stop a scan at its next checkpoint.
class StopFlag {
 public:
  void Request() { stop_.store(true, std::memory_order_relaxed); }
  void Reset() { stop_.store(false, std::memory_order_relaxed); }
  bool Requested() const { return stop_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> stop_{false};
};

class ScanEngine {
 public:
  explicit ScanEngine(const FileSystem& fs);
  ~ScanEngine();
  ScanEngine(const ScanEngine&) = delete;
  ScanEngine& operator=(const ScanEngine&) = delete;

  // Runs one scan to its end, or until stop is requested. With archives, it
  // first reads the mount lists and opens their archives, and says what it
  // sees (ScanEvents::ModViewRead); without, it says that only the mod root
  // is searched. A stop requested before the call still lets the walk
  // enter and list the start folder, and no file is checked. The start folder is the mod root, "\", the sub
  // path and "\", folded as the walk folds every folder it enters. A stop
  // keeps the rows delivered before it, and no other: work the workers did
  // beyond it is dropped. Returns once every worker has stopped.
  void Run(const ScanRequest& request, ScanEvents& events, const StopFlag& stop);

  // The workers a request gets: its jobs, or one per core for 0.
  static int JobsOf(const ScanRequest& request);

  // The mod root text a run resolves texture paths below: the typed text
  // followed by "\".
  static std::string ModRootOf(const ScanRequest& request) { return request.modRoot + "\\"; }
  // The folder a run starts in, before folding: the mod root, "\", the sub
  // path and "\". A mod root typed with a separator at its end is joined
  // with that one separator, so no path of the run holds a doubled one.
  static std::string StartFolderOf(const ScanRequest& request);
  // The same, with each folder of the sub path that is not there as typed
  // taken, where the file system tells case apart, as the first folder (in
  // byte order) of the same name ignoring ASCII case, as the game finds
  // it; as typed where no such folder is there either.
  static std::string StartFolderFound(const FileSystem& fs, const ScanRequest& request);

  // Why a sub path does not name a folder below the mod root, in a few
  // words ("it is an absolute path"); nullopt when it does. An absolute
  // path (a leading "\" or "/", or a drive as in "C:") is refused, and so
  // is a ".." that climbs above the mod root; "a/../b" stays below it. Front
  // ends refuse such a sub path before a run.
  static std::optional<std::string> SubPathProblem(std::string_view subPath);

 private:
  class Walk;
  struct Worker;
  const FileSystem& fs_;
  // What the thread that runs the scan keeps from file to file and from run
  // to run: its mesh, whose lists keep their storage, and the like.
  std::unique_ptr<Worker> worker_;
};

}  // namespace vellmark
