#include "qt/qt_desktop_services.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QString>
#include <QUrl>

namespace vellmark {
namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

bool QtDesktopServices::OpenPath(std::string_view nativePath) {
  if (nativePath.empty()) return false;
  // A file URL must be absolute; a mod root typed as a relative path still
  // opens what the list shows.
  const QString absolute = QDir::current().absoluteFilePath(ToQString(nativePath));
  return QDesktopServices::openUrl(QUrl::fromLocalFile(absolute));
}

void QtDesktopServices::CopyText(std::string_view text) {
  QGuiApplication::clipboard()->setText(ToQString(text), QClipboard::Clipboard);
}

}  // namespace vellmark
