#include <QApplication>

#include "platform/desktop_services.h"
#include "platform/file_system.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vellmark"));

  vellmark::QtDesktopServices desktop;
  vellmark::MainWindow window(vellmark::NativeFileSystem(), desktop,
                              QCoreApplication::applicationDirPath().toStdString());
  window.show();
  return app.exec();
}
