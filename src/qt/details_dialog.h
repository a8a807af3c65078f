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

  // Shows these details, replacing what was shown, and brings the window
  // to the front.
  void Show(const RowDetails& details);
  // Replaces what is shown by these details (the file read again) while
  // the window is open; drops them once it was closed.
  void Update(const RowDetails& details);
  // The details shown are waiting for their file to be read again.
  bool Loading() const { return loading_; }
  QString Text() const;
  // The line marked as where reading stopped (0-based), or -1.
  int MarkedLine() const { return markedLine_; }

 private:
  static constexpr int kWidth = 820;  // at the least
  // Brings the window up with the keyboard focus in its text.
  void Focus();
  void Fill(const RowDetails& details);

  QPlainTextEdit* text_;
  int markedLine_ = -1;
  bool loading_ = false;
};

}  // namespace vellmark
