#pragma once
// The window that shows a row's details (window/row_details.h): a read-only
// text in a fixed-pitch font, with the line where reading stopped marked in
// dark red and scrolled into view. It does not block the main window, so a
// running scan goes on while it is open.

#include <QDialog>

#include "window/row_details.h"

class QPlainTextEdit;

namespace vellmark {

class DetailsDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit DetailsDialog(QWidget* parent = nullptr);

  // Shows these details, replacing what was shown.
  void Show(const RowDetails& details);
  QString Text() const;
  // The line marked as where reading stopped (0-based), or -1.
  int MarkedLine() const { return markedLine_; }

 private:
  static constexpr int kWidth = 820;  // at the least
  // Brings the window up with the keyboard focus in its text.
  void Focus();

  QPlainTextEdit* text_;
  int markedLine_ = -1;
};

}  // namespace vellmark
