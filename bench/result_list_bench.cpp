// The window's result list with 100,000 rows: appending them as a scan does
// (shown in batches at its yields), and sorting them by "Size" with a header
// click. Runs the real window on Qt's offscreen platform.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>

#include "bench/bench_trees.h"
#include "qt/qt_desktop_services.h"
#include "platform/file_system.h"
#include "qt/main_window.h"

namespace vellmark::bench {
namespace {

constexpr int kRows = 100'000;

class NoDesktop final : public DesktopServices {
 public:
  OpenAnswer OpenPath(std::string_view) override { return OpenAnswer::Opened; }
  void CopyText(std::string_view) override {}
};

// The window, shown and painted once, so fonts and styles are set up before
// anything is timed, as they are in the program before a scan starts.
struct Window {
  NoDesktop desktop;
  MainWindow window{NativeFileSystem(), desktop, "/opt/mods/mod/bin"};
  Window() {
    window.show();
    QCoreApplication::processEvents();
  }
};
Window& TheWindow() {
  static Window* w = new Window;  // lives until the process ends, like the program's window
  return *w;
}

// Rows like those of a scan of a large mod.
std::vector<ResultRow> Rows() {
  Rng rng(17);
  std::vector<ResultRow> rows(kRows);
  for (int i = 0; i < kRows; ++i) {
    ResultRow& r = rows[static_cast<size_t>(i)];
    r.id = i + 1;
    r.filename = "/opt/mods/mod/Objects/Vehicles/vehicles_" + std::to_string(i % 300) + "/vehicles_" +
                 std::to_string(i) + ".staticmesh";
    r.size = rng.Between(300, 40'000'000);
    r.texMem = rng.Between(0, 80'000'000);
    if (rng.Chance(0.1)) r.error = "drawcalls: GEOM0 LOD1";
    r.ver = 11;
    r.u2 = "[0,1][2,0][1,1]";
  }
  return rows;
}

// Appends 100,000 rows as a scan does, with a turn of the loop
// every 200 rows as the walk gives between files; then shows the rest.
void AppendRows(benchmark::State& state) {
  MainWindow& w = TheWindow().window;
  const std::vector<ResultRow> rows = Rows();
  for (auto _ : state) {
    state.PauseTiming();
    w.ClearRows();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    for (size_t i = 0; i < rows.size(); ++i) {
      w.AddResultRow(rows[i]);
      if (i % 200 == 0) QCoreApplication::processEvents();  // the window's loop between batches
    }
    w.Model().Flush();
    QCoreApplication::processEvents();
  }
  state.counters["rows"] = static_cast<double>(w.Model().rowCount());
}
// The first time in the process, as after the program starts: the list's
// memory is new and every page of it is touched for the first time.
void BM_AppendRowsFirstTime(benchmark::State& state) { AppendRows(state); }
BENCHMARK(BM_AppendRowsFirstTime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// Again and again, as in later scans of the same session.
void BM_AppendRows(benchmark::State& state) { AppendRows(state); }
BENCHMARK(BM_AppendRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// A click on the "Size" header of a list of 100,000 rows, and the repaint.
void BM_SortBySize(benchmark::State& state) {
  MainWindow& w = TheWindow().window;
  const std::vector<ResultRow> rows = Rows();
  w.ClearRows();
  for (const ResultRow& r : rows) w.AddResultRow(r);
  w.Model().Flush();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    state.PauseTiming();
    w.Model().Reorder([&] { w.Model().List().SortRows(Column::Id, SortOrder::Ascending); });  // back to scan order
    QCoreApplication::processEvents();
    state.ResumeTiming();
    w.HeaderClicked(static_cast<int>(Column::Size));
    QCoreApplication::processEvents();
  }
  state.counters["rows"] = static_cast<double>(w.Model().rowCount());
}
BENCHMARK(BM_SortBySize)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vellmark::bench

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
