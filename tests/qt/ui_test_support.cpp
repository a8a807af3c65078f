/*
 * Prints Qt values for test failures, builds the shared application object and answers modal
 * dialogs from timers. The timers work because a modal exec() runs its own event loop, so ticks
 * still arrive while the test is blocked inside it. Message boxes go to one answerer and other
 * dialogs to the other, so both can be alive together.
 */
#include "ui_test_support.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QMessageBox>

void PrintTo(const QRect& rect, std::ostream* os) {
  *os << "QRect(" << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height() << ")";
}
void PrintTo(const QSize& size, std::ostream* os) { *os << "QSize(" << size.width() << " x " << size.height() << ")"; }
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace vellmark::testing {

QApplication& TestApp() {
  // QApplication refers to argc and argv for its whole life, so they must outlive this call.
  static int argc = 1;
  static char name[] = "ui_tests";
  static char* argv[] = {name, nullptr};
  // Has to precede the constructor, which picks the platform plugin.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

MessageBoxAnswerer::MessageBoxAnswerer() {
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    seen.push_back({box->windowTitle(), box->text(), box->icon(), static_cast<int>(box->standardButtons()),
                    box->checkBox() != nullptr ? box->checkBox()->text() : QString()});
    if (tickCheckBox && box->checkBox() != nullptr) box->checkBox()->setChecked(true);
    if (onBox) onBox();
    box->buttons().front()->click();
  });
  timer_.start();
}

DialogAnswerer::DialogAnswerer(std::function<bool(QWidget*)> answer) : answer_(std::move(answer)) {
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr || !dialog->isVisible() || qobject_cast<QMessageBox*>(dialog) != nullptr) return;
    if (answer_(dialog)) ++answered;
  });
  timer_.start();
}

}  // namespace vellmark::testing
