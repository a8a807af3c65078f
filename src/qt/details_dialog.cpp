/*
 * Presents a row's details as text and keeps that text current while the window is open. Show and
 * Update both pass through Fill, which replaces title, text, busy pointer and failure mark
 * together, so none is left over from the previous row. Closing only hides the dialog, so one
 * object can be shown again and again.
 */
#include "qt/details_dialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

#include "window/app_info.h"
#include "window/result_list.h"

namespace vellmark {

DetailsDialog::DetailsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDetails"));
  setModal(false);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("txtDetails"));
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);  // long sentences stay in view
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPointSizeF(font().pointSizeF() + 1);
  text_->setFont(fixed);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // The Close button has the reject role, so it arrives as rejected.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(text_);
  layout->addWidget(buttons);
  resize(kWidth, 560);
}

void DetailsDialog::Show(const RowDetails& details) {
  // Sized only when it was hidden, so a width set by hand survives showing another row in the open
  // window.
  if (!isVisible()) {
    // Wide enough for the first line (the file's path) where the screen allows.
    const int first = text_->fontMetrics().horizontalAdvance(QString::fromUtf8(details.lines.empty() ? std::string()
                                                                                                    : details.lines[0]));
    const int wanted = first + 2 * text_->frameWidth() + text_->verticalScrollBar()->sizeHint().width() +
                       2 * static_cast<int>(text_->document()->documentMargin()) + layout()->contentsMargins().left() +
                       layout()->contentsMargins().right() + 8;
    const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : this->screen();
    const int room = screen != nullptr ? screen->availableGeometry().width() - 40 : wanted;
    // With room 1880, a wanted width of 1000 is kept and 3000 is cut to 1880; with room 760 the
    // result is still 820, since the minimum is applied last.
    resize(std::max(kWidth, std::min(wanted, room)), height());
  }
  // Calls Fill directly, because Update would drop the details while the window is still hidden.
  Fill(details);
  show();
  Focus();
  // A double click's last events still go to the list: take the focus
  // again once they are through.
  QTimer::singleShot(0, this, &DetailsDialog::Focus);
}

void DetailsDialog::Update(const RowDetails& details) {
  if (isVisible()) Fill(details);
}

void DetailsDialog::Fill(const RowDetails& details) {
  loading_ = details.loading;
  // The text stays readable while the file is read again; the pointer says it is busy.
  if (loading_) text_->viewport()->setCursor(Qt::BusyCursor);
  else text_->viewport()->unsetCursor();
  setWindowTitle(QString::fromUtf8(details.title) + QStringLiteral(" - ") + QString::fromUtf8(kAppTitle));
  const std::string text = details.Text();
  text_->setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  markedLine_ = details.failedLine;
  QList<QTextEdit::ExtraSelection> marks;
  if (markedLine_ >= 0) {
    QTextEdit::ExtraSelection mark;
    // Each text line is one block however often it wraps, so failedLine 3 marks the fourth line.
    mark.cursor = QTextCursor(text_->document()->findBlockByNumber(markedLine_));
    mark.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    mark.format.setForeground(QColor(kDarkRed.r, kDarkRed.g, kDarkRed.b));
    mark.format.setFontWeight(QFont::Bold);
    marks.push_back(mark);
  }
  // Set even when empty, which clears the mark of the previous details.
  text_->setExtraSelections(marks);
  // Start at the top; with a failure, bring the marked line into view.
  text_->moveCursor(QTextCursor::End);
  // Coming from the end, the view scrolls up to the marked line, so the lines after it show as
  // well.
  if (markedLine_ >= 0) {
    text_->setTextCursor(QTextCursor(text_->document()->findBlockByNumber(markedLine_)));
  } else {
    text_->moveCursor(QTextCursor::Start);
  }
  text_->ensureCursorVisible();
}

// Show runs this twice, so it must stay harmless to repeat.
void DetailsDialog::Focus() {
  raise();
  activateWindow();
  text_->setFocus(Qt::OtherFocusReason);
}

QString DetailsDialog::Text() const { return text_->toPlainText(); }

}  // namespace vellmark
