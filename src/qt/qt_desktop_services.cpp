/*
 * Opens files and folders with the desktop's own program and puts text on the clipboard. On
 * Windows the answer comes back from the call itself, so there is never a late one. Elsewhere
 * OpenPath starts an opener process and answers Later; the open's number and path then wait in
 * waiting_ until TakeLateAnswers pairs them with how that process ended.
 */
#include "qt/qt_desktop_services.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vellmark {
namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A file URL must be absolute; a mod root typed as a relative path still
// opens what the list shows.
[[maybe_unused]] QString AbsolutePath(std::string_view nativePath) {
  return QDir::current().absoluteFilePath(ToQString(nativePath));
}

}  // namespace

#ifdef _WIN32

QtDesktopServices::QtDesktopServices(std::optional<std::string>) {}

DesktopServices::OpenAnswer QtDesktopServices::OpenPath(std::string_view nativePath) {
  if (nativePath.empty()) return OpenAnswer::Failed;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(AbsolutePath(nativePath))) ? OpenAnswer::Opened
                                                                                  : OpenAnswer::Failed;
}

std::vector<DesktopServices::LateAnswer> QtDesktopServices::TakeLateAnswers() { return {}; }

#else

QtDesktopServices::QtDesktopServices(std::optional<std::string> openerSearchPath)
    : opener_("xdg-open", std::move(openerSearchPath)) {}

DesktopServices::OpenAnswer QtDesktopServices::OpenPath(std::string_view nativePath) {
  if (nativePath.empty()) return OpenAnswer::Failed;
  // The path's own bytes, whatever their encoding, after the current folder's.
  std::string path(nativePath);
  // With the error_code, a current folder that cannot be read does not throw here: the path then
  // goes to the opener as it was given.
  if (path.front() != '/') {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (!ec) path = absolute.string();
  }
  // The path is kept as the caller gave it, not in its absolute form, so that the late answer
  // names it the way the caller knows it.
  waiting_.emplace_back(opener_.Open(path), std::string(nativePath));
  return OpenAnswer::Later;
}

std::vector<DesktopServices::LateAnswer> QtDesktopServices::TakeLateAnswers() {
  std::vector<LateAnswer> answers;
  for (OpenerProcesses::Answer& answer : opener_.TakeAnswers()) {
    const auto open = std::find_if(waiting_.begin(), waiting_.end(),
                                   [&](const auto& waiting) { return waiting.first == answer.open; });
    // An answer whose number is not waiting is dropped. A matched entry is erased once its path
    // has been moved out, so no open is answered twice.
    if (open == waiting_.end()) continue;
    answers.push_back({std::move(open->second), answer.opened, std::move(answer.reason)});
    waiting_.erase(open);
  }
  return answers;
}

#endif

void QtDesktopServices::CopyText(std::string_view text) {
  QGuiApplication::clipboard()->setText(ToQString(text), QClipboard::Clipboard);
}

}  // namespace vellmark
