/*
 * Words walk failures and skipped folders as one-line messages, and replays a stored scan event as
 * a call on a receiver. The Text overloads only build strings, while Dispatch calls the receiver
 * on its own caller's thread, so events arrive in the order they are dispatched.
 */
#include "scan/scan_events.h"

#include "platform/file_system.h"

namespace vellmark {

std::string Text(const WalkFailure& failure) {
  const std::string path = ToNativePath(failure.path);
  switch (failure.reason) {
    case WalkFailure::Reason::CannotList:
      return "cannot list folder: " + path;
    // The path must end in a separator, as the name is appended directly: "mods/x/" and "a\b" give
    // "mods/x/a\b/".
    case WalkFailure::Reason::NameHoldsBackslash:
      // The name goes out as the file system gives it: ToNativePath would
      // turn its "\" into a separator.
      return "cannot enter folder (its name holds \"\\\"): " + path + failure.detail + "/";
    case WalkFailure::Reason::ArchiveUnreadable:
      return "cannot read archive: " + path + ": " + failure.detail;
    case WalkFailure::Reason::ArchiveUnsafeName:
      return "archive " + path + ": " + failure.detail;
  }
  // Reached only by a value outside the cases above.
  return path;
}

std::string Text(const SkippedFolder& skipped) {
  // An empty target drops the parenthesis from either message.
  const bool known = !skipped.target.empty();
  if (skipped.reason == SkippedFolder::Reason::LeavesModRoot) {
    return "skipped a folder link that leads out of the mod root" + (known ? " (to " + skipped.target + ")" : "") +
           ": " + ToNativePath(skipped.folder);
  }
  return "skipped a folder walked already" + (known ? " (it is " + skipped.target + ")" : "") + ": " +
         ToNativePath(skipped.folder);
}

// The kind decides which one field of the event is read.
void Dispatch(const ScanEvent& event, ScanEvents& to) {
  switch (event.kind) {
    case ScanEvent::Kind::FolderEntered: to.FolderEntered(event.folder); break;
    // One event stands for a run of checkpoints: 3 makes three calls, 0 none.
    case ScanEvent::Kind::Checkpoints:
      for (int32_t i = 0; i < event.checkpoints; ++i) to.Checkpoint();
      break;
    case ScanEvent::Kind::StartFolderMissing: to.StartFolderMissing(event.missing); break;
    case ScanEvent::Kind::Row: to.Row(event.row); break;
    case ScanEvent::Kind::WalkFailed: to.WalkFailed(event.failure); break;
    case ScanEvent::Kind::FolderSkipped: to.FolderSkipped(event.skipped); break;
    case ScanEvent::Kind::ModViewRead: to.ModViewRead(event.view); break;
  }
}

}  // namespace vellmark
