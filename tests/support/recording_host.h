#pragma once
// A window for a RunController that records what the user would see: the
// rows listed, each box, the status texts, the button's captions and the
// cursor. It is also the window's loop: a Start drains the run until its
// walk has returned, either at every checkpoint of the scan, in scan order
// (the default: a test can act at the Nth checkpoint through onYield), or
// every drainEvery as a window's timer does, the input (onYield) running
// after each drain.
//
// It is the window layer's: a suite that includes it links
// vellmark_windowtestsupport. The engine's own rules are tested on the scan
// recorder (scan_recorder.h), which needs no window.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/scan_recorder.h"
#include "window/result_list.h"
#include "window/run_controller.h"
#include "window/window_inputs.h"

namespace vellmark::testing {

class RecordingHost final : public RunInputs, public RunView {
 public:
  // The list the run fills; rows are its rows in scan order, paths in the
  // platform's form.
  ResultList list;
  const std::vector<ResultRow>& rows = list.Rows();

  std::vector<std::string> statuses;
  std::vector<std::string> captions;
  std::vector<std::string> loadErrors;
  std::vector<std::string> walkErrors;
  std::vector<std::string> startErrors;
  std::vector<bool> cursors;
  int clears = 0;
  int yields = 0;
  bool closed = false;
  int runsEnded = 0;
  bool muteLoadErrors = false;  // the answer to the failure box's check box
  std::function<void(int yield)> onYield;  // the window's input, counting from 1 in each run
  std::function<void()> onLoadErrorBox;     // runs while a load failure's box is up
  // Unset: the input runs after the Start and at every checkpoint. Set: the
  // run is drained as a window's timer drains it, with the input after each drain.
  std::optional<std::chrono::milliseconds> drainEvery;

  // The run this host drives (RecordedRun sets it).
  RunController* run = nullptr;

  // The inputs as a window's controls would hold them.
  WindowInputs Inputs() const { return {mod, sub, Kinds(), fast, archives, gameRoot, templates}; }
  // A Start of the run with the request a window makes of these inputs;
  // returns once the walk has returned (or at once, when one is active).
  void Start() { run->Start(ScanRequestOf(Inputs(), jobs)); }

  // RunView
  void SetButtonCaption(std::string_view c) override { captions.emplace_back(c); }
  void SetWaitCursor(bool wait) override { cursors.push_back(wait); }
  void SetStatusText(std::string_view t) override { statuses.emplace_back(t); }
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
    yields = 0;
  }
  void RunStarted() override {
    Yield();  // the loop's first turn after the Start returned
    while (run->WalkActive()) {
      if (drainEvery) {
        run->Drain({.wait = *drainEvery});
        Yield();
      } else if (run->Drain({.checkpoints = 1, .wait = std::nullopt}) > 0) {
        Yield();
      }
    }
  }

  const std::string& FinalStatus() const { return statuses.back(); }
  std::vector<std::string> Names() const { return NamesOf(rows); }
  const ResultRow* RowEndingIn(std::string_view tail) const { return testing::RowEndingIn(rows, tail); }

 private:
  void Yield() {
    ++yields;
    if (onYield) onYield(yields);
  }
};

// A RunController over fs hosted by host: a window whose list nobody looks at.
struct RecordedRun {
  RecordedRun(RecordingHost& host, const FileSystem& fs) : list(host.list), run(host, host.list, fs) {
    host.run = &run;
  }
  ResultList& list;
  RunController run;
};

}  // namespace vellmark::testing
