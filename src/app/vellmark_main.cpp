/*
 * Starts the desktop window, or answers on the terminal and exits before any window exists. Help,
 * version and the display test run ahead of QApplication, since building it needs a display. The
 * arguments Qt leaves over are then parsed; an error in them ends the run with status 2, otherwise
 * the window opens, on the given mod path if there is one, and the event loop's result becomes the
 * exit status.
 */
#include <QApplication>
#include <QDir>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "qt/qt_desktop_services.h"
#include "qt/main_window.h"
#include "window/app_info.h"

int main(int argc, char** argv) {
  // --help and --version answer without a display.
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(vellmark::kWindowUsage.data(), stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("%s\n", vellmark::WindowCaption().c_str());
      return 0;
    }
  }
#if defined(__unix__) && !defined(__APPLE__)
  // Qt aborts when it finds no display; say what to do instead.
  const auto unset = [](const char* name) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset.
    return value == nullptr || *value == '\0';
  };
  // QT_QPA_PLATFORM alone is enough to go on: a platform such as "offscreen" needs no display.
  if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM")) {
    std::fputs(
        "vellmark: the window needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
        "vellmark-scan checks a mod without one\n",
        stderr);
    return 2;
  }
#endif
  QApplication app(argc, argv);
  // Both names must be set before the QSettings below is built, which derives its storage place
  // from them.
  QApplication::setApplicationName(QStringLiteral("Vellmark"));
  QApplication::setOrganizationName(QStringLiteral("Vellmark"));

  // What is left once Qt has taken its own options.
  std::vector<std::string> args;
  const QStringList all = QCoreApplication::arguments();
  // Starts at 1 to skip the program's name.
  for (qsizetype i = 1; i < all.size(); ++i) args.push_back(all[i].toStdString());
  const vellmark::WindowArguments parsed = vellmark::ParseWindowArguments(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "vellmark: %s (try --help)\n", parsed.error.c_str());
    return 2;
  }

  // The user's settings, where Qt keeps them on this platform
  // (~/.config/Vellmark/Vellmark.conf on Linux).
  QSettings settings;
  vellmark::QtDesktopServices desktop;
  // Declared after desktop and settings, so it is destroyed before them.
  vellmark::MainWindow window(vellmark::NativeFileSystem(), desktop,
                              QCoreApplication::applicationDirPath().toStdString(), &settings);
  if (parsed.modPath) {
    const QString path = QString::fromStdString(*parsed.modPath);
    // A relative path is taken from the current directory: "../mods/x/" given in /home/u becomes
    // /home/mods/x.
    window.SetModPath(QDir::toNativeSeparators(QDir::cleanPath(QDir::current().absoluteFilePath(path))));
  }
  window.show();
  return app.exec();
}
