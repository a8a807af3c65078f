// One scan in the window, for timing against vellmark-scan:
//   vellmark-bench-window [--stop-after MS] MODROOT
// Opens the window (on Qt's offscreen platform unless QT_QPA_PLATFORM says
// otherwise), types MODROOT, clicks Start, runs Qt's event loop and exits
// once the walk has returned, printing the number of rows. A message box is answered at once,
// so a broken mesh cannot stall the run.
//
// With --stop-after, a timer clicks Stop MS milliseconds into the run, and
// the program prints how late the window took the click, how long the
// controls took to go idle, and how long the walk took to return after it.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <QElapsedTimer>
#include <QPushButton>

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "qt/qt_desktop_services.h"
#include "platform/file_system.h"
#include "qt/main_window.h"

namespace {

class NoDesktop final : public vellmark::DesktopServices {
 public:
  OpenAnswer OpenPath(std::string_view) override { return OpenAnswer::Opened; }
  void CopyText(std::string_view) override {}
};

}  // namespace

int main(int argc, char** argv) {
  int stopAfterMs = -1;
  if (argc == 4 && std::string(argv[1]) == "--stop-after") {
    stopAfterMs = std::atoi(argv[2]);
    argv[1] = argv[3];
    argc = 2;
  }
  if (argc != 2) {
    std::cerr << "usage: vellmark-bench-window [--stop-after MS] MODROOT\n";
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  NoDesktop desktop;
  vellmark::MainWindow window(vellmark::NativeFileSystem(), desktop,
                              QCoreApplication::applicationDirPath().toStdString());
  window.show();
  auto* modPath = window.findChild<QLineEdit*>(QStringLiteral("txtModPath"));
  if (modPath == nullptr) {
    std::cerr << "vellmark-bench-window: no txtModPath in the window\n";
    return 1;
  }
  modPath->setText(QString::fromLocal8Bit(argv[1]));

  int boxes = 0;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ++boxes;
      box->accept();
    }
  });
  answer.start(20);

  QElapsedTimer clock;
  qint64 stopTaken = -1;
  qint64 stopDone = -1;
  QTimer stop;
  stop.setSingleShot(true);
  QObject::connect(&stop, &QTimer::timeout, [&] {
    stopTaken = clock.nsecsElapsed();
    if (window.Run().Running()) window.findChild<QPushButton*>(QStringLiteral("cmdStart"))->click();
    stopDone = clock.nsecsElapsed();
  });
  if (stopAfterMs >= 0) stop.start(stopAfterMs);
  clock.start();

  qint64 returned = -1;
  QObject::connect(&window, &vellmark::MainWindow::runEnded, [&] {
    returned = clock.nsecsElapsed();
    QCoreApplication::quit();
  });
  window.StartClicked();  // returns at once; the event loop drains the run
  if (window.Run().WalkActive()) QApplication::exec();
  if (returned < 0) returned = clock.nsecsElapsed();
  std::cout << window.Model().rowCount() << " rows, " << boxes << " message boxes\n";
  if (stopAfterMs >= 0 && stopTaken >= 0) {
    const auto ms = [](qint64 ns) { return static_cast<double>(ns) / 1e6; };
    std::cout << "Stop due at " << stopAfterMs << " ms, taken at " << ms(stopTaken) << " ms; controls idle "
              << ms(stopDone - stopTaken) << " ms later, walk returned " << ms(returned - stopTaken)
              << " ms after the click\n";
  } else if (stopAfterMs >= 0) {
    std::cout << "the scan ended before the Stop was due\n";
  }
  return 0;
}
