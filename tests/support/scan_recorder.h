#pragma once
// A receiver of a bare ScanEngine run that records what it reports: the
// rows (paths in the scanner's "\" form), the folders entered, each failure,
// how the run ended. A test can act inside any checkpoint (onYield), and
// stop the run there (stop).

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "scan/scan_engine.h"

namespace vellmark::testing {

// The inputs of a run, as a window's controls hold them.
struct RunInputs {
  bool fast = false;
  MeshKind kind = MeshKind::Static;
  std::string mod;
  std::string sub;
  MeshKindSet kinds{};  // set: every kind of it ("All Kinds"), kind aside
  bool archives = false;
  std::string gameRoot;  // empty: the engine's default
  int jobs = 0;          // ScanRequest::jobs
  bool templates = false;  // "Check Templates"
  CheckThresholds thresholds{};  // as a settings file sets them

  MeshKindSet Kinds() const { return kinds.Empty() ? MeshKindSet(kind) : kinds; }
  // A ScanRequest of these inputs.
  ScanRequest Request() const {
    ScanRequest request;
    request.modRoot = mod;
    request.subPath = sub;
    request.kinds = Kinds();
    request.fastMode = fast;
    request.archives = archives;
    request.gameRoot = gameRoot;
    request.jobs = jobs;
    request.templates = templates;
    request.thresholds = thresholds;
    return request;
  }
};

// The last component of each row's file name, in row order, and the first
// row whose native path ends in tail.
std::vector<std::string> NamesOf(const std::vector<ResultRow>& rows);
const ResultRow* RowEndingIn(const std::vector<ResultRow>& rows, std::string_view tail);

class ScanRecorder final : public RunInputs, public ScanEvents {
 public:
  std::vector<ResultRow> rows;
  std::vector<std::string> statuses;  // the folders entered
  std::vector<std::string> loadErrors;  // the rows that could not be read: why
  std::vector<std::string> walkErrors;
  std::vector<std::string> missingStarts;
  std::vector<bool> modRootMissing;  // beside missingStarts: the mod root itself was missing
  std::vector<SkippedFolder> skipped;
  int yields = 0;
  int finished = 0;
  int stopped = 0;
  std::function<void(int yield)> onYield;  // runs inside every checkpoint, counting from 1
  StopFlag stop;                           // what Run hands the engine: onYield may request it

  // Runs a scan of these inputs over fs to its end, the records of any run
  // before it dropped.
  void Run(const FileSystem& fs) {
    Forget();
    stop.Reset();
    ScanEngine(fs).Run(Request(), *this, stop);
  }
  // The run finished: every file was visited, none stopped it.
  bool RanToTheEnd() const { return finished == 1 && stopped == 0; }

  void FolderEntered(std::string_view folder) override { statuses.emplace_back(folder); }
  void Checkpoint() override {
    ++yields;
    if (onYield) onYield(yields);
  }
  void Row(const ResultRow& row) override {
    if (row.readFailed) loadErrors.push_back(row.loadError);
    rows.push_back(row);
  }
  void WalkFailed(const WalkFailure& f) override { walkErrors.push_back(Text(f)); }
  void StartFolderMissing(const MissingStart& m) override {
    missingStarts.push_back(m.folder);
    modRootMissing.push_back(m.modRootMissing);
  }
  void FolderSkipped(const SkippedFolder& s) override { skipped.push_back(s); }
  void Finished() override { ++finished; }
  void Stopped() override { ++stopped; }

  std::vector<std::string> Names() const { return NamesOf(rows); }
  const ResultRow* RowEndingIn(std::string_view tail) const { return testing::RowEndingIn(rows, tail); }

 private:
  void Forget() {
    rows.clear();
    statuses.clear();
    loadErrors.clear();
    walkErrors.clear();
    missingStarts.clear();
    modRootMissing.clear();
    skipped.clear();
    yields = finished = stopped = 0;
  }
};

inline std::vector<std::string> NamesOf(const std::vector<ResultRow>& rows) {
  std::vector<std::string> out;
  for (const ResultRow& r : rows) out.push_back(std::filesystem::path(ToNativePath(r.filename)).filename().string());
  return out;
}

inline const ResultRow* RowEndingIn(const std::vector<ResultRow>& rows, std::string_view tail) {
  for (const ResultRow& r : rows) {
    if (ToNativePath(r.filename).ends_with(tail)) return &r;
  }
  return nullptr;
}

}  // namespace vellmark::testing
