#pragma once
// The scan run: the Start/Stop command, the run state, the folder walk and
// the per-file pipeline. It knows no window; everything it shows or asks for
// goes through its ScanHost.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/texture_memory.h"
#include "mesh/mesh_state.h"
#include "platform/file_system.h"
#include "scan/scan_host.h"
#include "util/path.h"

namespace vellmark {

class ScanRun {
 public:
  inline static constexpr const char* kFinished = "Finished...";
  inline static constexpr const char* kAborted = "Aborted by user...";
  inline static constexpr const char* kStart = "Start";
  inline static constexpr const char* kStop = "Stop";

  ScanRun(ScanHost& host, const FileSystem& fs);

  // The Click of the Start/Stop button: starts a run when none is going (and
  // returns only when its walk has returned), stops it when one is. A Start
  // while a stopped walk is still returning is ignored.
  void Click();

  // A request to close the window. Returns true when the window may close
  // now. During a run it stops the run and refuses; while a stopped walk is
  // still returning it refuses and closes the window (ScanHost::CloseWindow)
  // once the walk has returned.
  bool RequestClose();

  // Run state, readable by the host.
  int32_t ItemCount() const { return itemCount_; }
  const std::string& ModRoot() const { return modRoot_; }
  bool Running() const { return running_; }
  bool AbortRequested() const { return abortRequested_; }
  const std::string& TypeFilter() const { return typeFilter_; }
  const std::string& StatusText() const { return statusText_; }
  bool FastMode() const { return fastMode_; }
  // A walk is on the stack (running, or stopped and still returning).
  bool WalkActive() const { return walkActive_; }

  // The folder walk and the per-file pipeline; public for tests.
  void ProcDir(std::string path);
  void CheckFile(std::string path);

 private:
  void Start();
  void Stop();
  void ClosingSteps();
  void AddFailedRow(std::string path, std::string_view description);

  // A folder the walk is in: its path, its sub folders and the next to enter.
  struct Level {
    std::string path;
    std::vector<std::string> folders;
    size_t next = 0;
    bool pushed = false;  // its identity is on walkPath_
  };
  // Lists a folder and checks its files; unless the walk stopped there or
  // passed the folder over, adds it as the innermost level.
  void EnterFolder(std::string path, std::vector<Level>& levels);
  void LeaveFolder(std::vector<Level>& levels);

  ScanHost& host_;
  const FileSystem& fs_;
  MeshState mesh_;

  int32_t itemCount_ = 0;
  std::string modRoot_;
  bool running_ = false;
  bool abortRequested_ = false;
  std::string typeFilter_;
  std::string statusText_;
  bool fastMode_ = false;

  bool walkActive_ = false;
  bool closeDeferred_ = false;
  std::vector<FolderId> walkPath_;  // folders the walk is inside, outermost first
  std::unique_ptr<TextureLookup> textures_;  // one per run
};

}  // namespace vellmark
