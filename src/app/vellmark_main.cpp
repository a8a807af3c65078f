#include <QApplication>

#include "qt/desktop_services.h"
#include "platform/file_system.h"
#include "qt/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vellmark"));

  vellmark::QtDesktopServices desktop;
  vellmark::MainWindow window(vellmark::NativeFileSystem(), desktop,
                              QCoreApplication::applicationDirPath().toStdString());
  window.show();
  return app.exec();
}
