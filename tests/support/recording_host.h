#pragma once
// A host that records what the user would see: the rows, each message, the
// status texts, the button's captions and the cursor. It serves as the
// window of a RunController and as the receiver of a bare ScanEngine run, so
// the engine, the run controller and the robustness suites share it. A test
// can act inside any checkpoint (onYield).

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "scan/scan_engine.h"
#include "window/result_list.h"
#include "window/run_controller.h"

namespace vellmark::testing {

class RecordingHost final : public RunView, public ScanEvents {
 public:
  // The inputs a Start reads.
  bool fast = false;
  MeshKind kind = MeshKind::Static;
  std::string mod;
  std::string sub;

  std::vector<ResultRow> rows;
  std::vector<std::string> statuses;
  std::vector<std::string> captions;
  std::vector<std::string> loadErrors;
  std::vector<std::string> walkErrors;
  std::vector<SkippedFolder> skipped;  // only when the engine runs without the controller
  std::vector<std::string> missingStarts;
  std::vector<std::string> startErrors;
  std::vector<bool> cursors;
  int clears = 0;
  int yields = 0;
  int finished = 0;
  int stopped = 0;
  bool closed = false;
  int runsEnded = 0;
  bool muteLoadErrors = false;  // the answer to the failure box's check box
  std::function<void(int yield)> onYield;  // runs inside every yield, counting from 1
  std::function<void()> onLoadErrorBox;     // runs while a load failure's box is up

  // RunView
  void SetButtonCaption(std::string_view c) override { captions.emplace_back(c); }
  void SetWaitCursor(bool wait) override { cursors.push_back(wait); }
  void SetStatusText(std::string_view t) override { statuses.emplace_back(t); }
  void ProcessEvents() override { Yield(); }
  bool FastModeChecked() override { return fast; }
  MeshKind SelectedKind() override { return kind; }
  std::string ModPathText() override { return mod; }
  std::string SubPathText() override { return sub; }
  void ShowLoadError(std::string_view d) override {
    loadErrors.emplace_back(d);
    if (onLoadErrorBox) onLoadErrorBox();
  }
  void ShowWalkError(std::string_view d) override { walkErrors.emplace_back(d); }
  bool ShowLoadErrorOrMute(std::string_view d) override {
    loadErrors.emplace_back(d);
    if (onLoadErrorBox) onLoadErrorBox();
    return muteLoadErrors;
  }
  void ShowStartError(std::string_view text) override { startErrors.emplace_back(text); }
  void RunEnded() override { ++runsEnded; }
  void CloseWindow() override { closed = true; }
  void RowsCleared() override {
    ++clears;
    rows.clear();
  }
  void RowAdded(const ResultRow& row) override { rows.push_back(row); }

  // ScanEvents
  void FolderEntered(std::string_view folder) override { statuses.emplace_back(folder); }
  void Checkpoint() override { Yield(); }
  void LoadFailed(std::string_view d) override { loadErrors.emplace_back(d); }
  void Row(const ResultRow& row) override { rows.push_back(row); }
  void WalkFailed(std::string_view d) override { walkErrors.emplace_back(d); }
  void StartFolderMissing(std::string_view folder) override { missingStarts.emplace_back(folder); }
  void FolderSkipped(const SkippedFolder& s) override { skipped.push_back(s); }
  void Finished() override { ++finished; }
  void Stopped() override { ++stopped; }

  // A ScanRequest of the inputs above.
  ScanRequest Request() const { return ScanRequest{mod, sub, kind, fast}; }

  const std::string& FinalStatus() const { return statuses.back(); }

  // The last component of each row's file name, in row order.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const ResultRow& r : rows) {
      out.push_back(std::filesystem::path(ToNativePath(r.filename)).filename().string());
    }
    return out;
  }
  const ResultRow* RowEndingIn(std::string_view tail) const {
    for (const ResultRow& r : rows) {
      if (ToNativePath(r.filename).ends_with(tail)) return &r;
    }
    return nullptr;
  }

 private:
  void Yield() {
    ++yields;
    if (onYield) onYield(yields);
  }
};

// Runs the controller's Start with host's inputs over fs: a window whose
// list nobody looks at. The host's yields come at every checkpoint, in scan
// order, and nowhere else.
struct RecordedRun {
  RecordedRun(RecordingHost& host, const FileSystem& fs) : run(host, list, fs) {
    run.SetInputEvery(std::chrono::milliseconds(0));
  }
  ResultList list;
  RunController run;
};

}  // namespace vellmark::testing
