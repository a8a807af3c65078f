#pragma once
// What a scan reports, and the one sentence each report reads as. The
// events carry data (which folder, which part of the start is missing,
// why a link was not followed); the front ends word them through the
// functions here, so the command line, the windows and a saved list say
// the same thing. A file that could not be read is not an event of its
// own: its row says so (ResultRow::readFailed, loadError, loadErrorOffset).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scan/result_row.h"

namespace vellmark {

// A part of the tree the walk could not take in; the walk goes on.
struct WalkFailure {
  enum class Reason : uint8_t {
    CannotList,          // a folder that could not be listed
    NameHoldsBackslash,  // a folder whose name the scanner's "\" form cannot carry
    ArchiveUnreadable,   // an archive whose directory could not be read
    // An archive entry left out or hidden: named with ".." or an absolute
    // path, named again after an earlier entry (the first is read), or a file
    // with a folder's path.
    ArchiveUnsafeName,
  };
  Reason reason = Reason::CannotList;
  std::string path;    // the folder or archive, in the scanner's "\" form
  std::string detail;  // the archive reader's own words; empty for folders
};

// The folder the walk starts in does not exist or is not a folder.
struct MissingStart {
  bool modRootMissing = false;  // the mod root itself, not only the folder below it
  std::string folder;           // the start folder, in the scanner's "\" form
};

// A folder the walk came to and did not enter: a link that leads out of
// the mod root, or a folder it has walked already (reached again through a
// link). Each real folder is walked once, where the walk first meets it.
struct SkippedFolder {
  enum class Reason : uint8_t { LeavesModRoot, WalkedAlready };
  Reason reason = Reason::LeavesModRoot;
  std::string folder;  // the path the walk came to, in the scanner's "\" form
  // Where it leads, links resolved, in native form (FileSystem::RealPath);
  // empty when that cannot be had.
  std::string target;
};

// What a run sees of the mod beyond the files below its root: with
// archives read, the archives the mod's mount lists mount, and what of them
// it could not mount.
struct ModView {
  bool archives = false;  // the run reads archives and the mount lists
  // Lists that cannot be read, mount commands that lack a word, archives
  // not found and archives that cannot be read, one message each.
  std::vector<std::string> warnings;
  int64_t archivesNotFound = 0;
  int64_t archivesUnreadable = 0;
  // The archives the lists name that are not below the mod root, and of
  // them those found below the game root: a game root that holds none of
  // them is probably not the game's folder.
  int64_t archivesOutsideModRoot = 0;
  int64_t archivesInGameRoot = 0;
  std::string gameRoot;  // where they were looked for, in the scanner's form
  // Why a texture not found below the root is not known to be nowhere, in
  // a few words ("only the mod root was searched"); empty when the run sees
  // every place a texture can come from.
  std::string gap;
  // The run reads the object templates: their verdicts that a file is not
  // there or a name not created need the same whole view as textures
  // (gap empty).
  bool templates = false;
};

// The sentences, paths in native form: "cannot list folder: mod/a/",
// "skipped a folder walked already (it is /m/a): mod/b/".
std::string Text(const WalkFailure& failure);
std::string Text(const SkippedFolder& skipped);

// What a scan reports, in scan order, on the thread that runs it.
class ScanEvents {
 public:
  virtual ~ScanEvents() = default;

  // Before the walk: what the run sees of the mod beyond its root.
  virtual void ModViewRead(const ModView& /*view*/) {}
  // The walk entered a folder (its path in the scanner's "\" form), before
  // any of its entries.
  virtual void FolderEntered(std::string_view /*folder*/) {}
  // Comes before each file and each sub folder the walk takes, in scan
  // order. The scan looks at the stop flag right after, and once it is set
  // no further event comes but Stopped.
  virtual void Checkpoint() {}
  // The start folder is missing: the walk lists nothing and the run
  // finishes with no row.
  virtual void StartFolderMissing(const MissingStart& /*missing*/) {}
  // One row per file of the kind, IDs counting from 1; a file that could
  // not be read too, marked readFailed.
  virtual void Row(const ResultRow& row) = 0;
  // Whether the receiver makes something of each row from the row alone
  // (PrepareRow). A scan then has that made on the thread that read the
  // file, beside the other workers, rather than on the thread that
  // delivers the events, and gives it to PreparedRow in place of Row.
  virtual bool PreparesRows() const { return false; }
  // Called once for each row before it is delivered, from any thread,
  // several at once, for rows ahead of the events: it must change nothing
  // but prepared. The row is as Row gets it, but for its ID.
  virtual void PrepareRow(const ResultRow& /*row*/, std::string& /*prepared*/) const {}
  // Row, with what PrepareRow made of that row; it may take the text.
  virtual void PreparedRow(const ResultRow& row, std::string& /*prepared*/) { Row(row); }
  virtual void WalkFailed(const WalkFailure& /*failure*/) {}
  virtual void FolderSkipped(const SkippedFolder& /*skipped*/) {}
  // The walk has returned: every file was visited (Finished) or a stop
  // ended it early (Stopped). Exactly one of them ends every Run.
  virtual void Finished() {}
  virtual void Stopped() {}
};

// One event as a value, for a front end that queues them from the scan's
// thread to its own.
struct ScanEvent {
  enum class Kind : uint8_t {
    FolderEntered,
    Checkpoints,
    StartFolderMissing,
    Row,
    WalkFailed,
    FolderSkipped,
    ModViewRead
  };
  Kind kind = Kind::Checkpoints;
  int32_t checkpoints = 0;  // Checkpoints: how many came in a row
  std::string folder;       // FolderEntered
  MissingStart missing;     // StartFolderMissing
  ResultRow row;            // Row
  WalkFailure failure;      // WalkFailed
  SkippedFolder skipped;    // FolderSkipped
  ModView view;             // ModViewRead
};

// Hands event to the receiver's method of its kind; checkpoints as many
// times as it counts.
void Dispatch(const ScanEvent& event, ScanEvents& to);

}  // namespace vellmark
