#pragma once
// Helpers for the window's tests: the application object, a desktop that
// records requests, and a watcher that answers message boxes.

#include <QRect>
#include <QSize>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QTimer>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "window/desktop_services.h"

class QApplication;

// Readable values in test failures.
void PrintTo(const QRect& rect, std::ostream* os);
void PrintTo(const QSize& size, std::ostream* os);
void PrintTo(const QString& text, std::ostream* os);

namespace vellmark::testing {

// The one QApplication of the test process, created on first use. Without a
// QT_QPA_PLATFORM setting it uses the offscreen platform.
QApplication& TestApp();

class RecordingDesktop final : public DesktopServices {
 public:
  OpenAnswer OpenPath(std::string_view nativePath) override {
    opened.emplace_back(nativePath);
    return opens ? OpenAnswer::Opened : OpenAnswer::Failed;
  }
  void CopyText(std::string_view text) override { copied.emplace_back(text); }

  std::vector<std::string> opened;
  std::vector<std::string> copied;
  bool opens = true;  // whether a program takes what is opened
};

// Takes the desktop's "file" URLs in place of the associated programs
// (QDesktopServices::setUrlHandler).
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  Q_INVOKABLE void Open(const QUrl& url) { urls.push_back(url); }
  std::vector<QUrl> urls;
};

// While alive, answers each modal message box with its first button and
// records what it showed.
class MessageBoxAnswerer {
 public:
  struct Seen {
    QString title;
    QString text;
    int icon = 0;     // QMessageBox::Icon
    int buttons = 0;  // QMessageBox::StandardButtons
    QString checkBox;  // the box's check box text, if it has one
  };

  MessageBoxAnswerer();
  // Runs when a box is seen, before it is answered.
  std::function<void()> onBox;
  // Ticks the box's check box before answering.
  bool tickCheckBox = false;
  std::vector<Seen> seen;

 private:
  QTimer timer_;
};

// While alive, answers each modal dialog that is not a message box (a file
// dialog, say) by calling answer on it, which accepts or rejects it and
// returns whether it did.
class DialogAnswerer {
 public:
  explicit DialogAnswerer(std::function<bool(QWidget* dialog)> answer);
  int answered = 0;

 private:
  std::function<bool(QWidget*)> answer_;
  QTimer timer_;
};

}  // namespace vellmark::testing
