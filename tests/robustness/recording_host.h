#pragma once
// A scan host that records what the user would see: the rows, each message,
// and the status texts.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "scan/scan_host.h"

namespace vellmark::testing {

class RecordingHost final : public ScanHost {
 public:
  std::string type = "StaticMesh";
  std::string mod;
  std::string sub;
  bool fast = false;

  std::vector<ResultRow> rows;
  std::vector<std::string> loadErrors;
  std::vector<std::string> walkErrors;
  std::vector<std::string> statuses;
  std::function<void()> onYield;  // runs inside every yield of the walk

  void ClearRows() override { rows.clear(); }
  void AddResultRow(const ResultRow& row) override { rows.push_back(row); }
  void SetButtonCaption(std::string_view) override {}
  void SetWaitCursor(bool) override {}
  void SetStatusText(std::string_view text) override { statuses.emplace_back(text); }
  void ProcessEvents() override {
    if (onYield) onYield();
  }
  bool FastModeChecked() override { return fast; }
  std::string MeshTypeText() override { return type; }
  std::string ModPathText() override { return mod; }
  std::string SubPathText() override { return sub; }
  void ShowLoadError(std::string_view description) override { loadErrors.emplace_back(description); }
  void ShowWalkError(std::string_view description) override { walkErrors.emplace_back(description); }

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
};

}  // namespace vellmark::testing
