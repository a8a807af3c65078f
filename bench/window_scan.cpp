// One scan in the window, for timing against vellmark-scan:
//   vellmark-bench-window MODROOT
// Opens the window (on Qt's offscreen platform unless QT_QPA_PLATFORM says
// otherwise), types MODROOT, clicks Start, and exits once the walk has
// returned, printing the number of rows. A message box is answered at once,
// so a broken mesh cannot stall the run.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <iostream>
#include <string_view>

#include "qt/qt_desktop_services.h"
#include "platform/file_system.h"
#include "qt/main_window.h"

namespace {

class NoDesktop final : public vellmark::DesktopServices {
 public:
  bool OpenPath(std::string_view) override { return true; }
  void CopyText(std::string_view) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vellmark-bench-window MODROOT\n";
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

  window.StartClicked();  // returns when the walk has returned
  QCoreApplication::processEvents();
  std::cout << window.Model().rowCount() << " rows, " << boxes << " message boxes\n";
  return 0;
}
