#pragma once

#include <string>
#include <string_view>

#include "scan/result_row.h"

namespace vellmark {

// What a scan run needs from whatever hosts it: a window, the command line or
// a test. All calls come on the host's own thread.
class ScanHost {
 public:
  virtual ~ScanHost() = default;

  // Empties the result list and switches its sorting off; the sort key and
  // order chosen earlier are kept.
  virtual void ClearRows() = 0;
  // Appends a finished row as the last row of the list.
  virtual void AddResultRow(const ResultRow& row) = 0;

  virtual void SetButtonCaption(std::string_view caption) = 0;
  virtual void SetWaitCursor(bool wait) = 0;
  virtual void SetStatusText(std::string_view text) = 0;

  // Lets the host handle what has queued up (a Stop click, a close request,
  // a resize). The run checks for a stop right after each call.
  virtual void ProcessEvents() = 0;

  // The inputs, read afresh at each Start.
  virtual bool FastModeChecked() = 0;
  virtual std::string MeshTypeText() = 0;  // "StaticMesh", "BundledMesh" or "SkinnedMesh"
  virtual std::string ModPathText() = 0;
  virtual std::string SubPathText() = 0;

  // Shows a loader failure ("LoadMesh", a line feed, the description) and
  // returns once the user has dismissed it.
  virtual void ShowLoadError(std::string_view description) = 0;

  // Tells the user about a part of the tree the walk could not take in: a
  // folder it could not list, or one whose name it cannot address. The run
  // goes on. A host that has no way of its own shows it as a load error.
  virtual void ShowWalkError(std::string_view description) { ShowLoadError(description); }

  // Closes the host window; called when a close request arrived while a
  // stopped walk was still returning, once it has returned.
  virtual void CloseWindow() {}
};

}  // namespace vellmark
