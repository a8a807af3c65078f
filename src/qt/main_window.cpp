#include "qt/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTreeView>

#include <algorithm>

#include "window/row_commands.h"

namespace vellmark {
namespace {

QString Text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Places a control at its design position. Labels and the check box are
// sized to their text: never smaller than designed, wider when the font that
// stands in for the designed one needs it.
void Place(QWidget* w, int left, int top, int width, int height, bool fitText = false) {
  if (fitText) {
    const QSize hint = w->sizeHint();
    width = std::max(width, hint.width());
    height = std::max(height, hint.height());
  }
  w->setGeometry(left, top, width, height);
}

}  // namespace

MainWindow::MainWindow(const FileSystem& fs, DesktopServices& desktop, std::string_view programFolder,
                       QWidget* parent)
    : QWidget(parent), desktop_(desktop), model_(new ResultModel(list_, this)), run_(*this, list_, fs) {
  setObjectName(QStringLiteral("frmMain"));
  // Files are loaded on one thread per core; the walk, the rows, the boxes
  // and the checkpoints stay on this thread, in scan order.
  run_.SetJobs(0);
  setWindowTitle(Text(WindowCaption()));
  QFont font(QStringLiteral("Tahoma"));
  font.setStyleHint(QFont::SansSerif);  // the fallback where Tahoma is missing
  font.setPointSizeF(8.25);
  font.setWeight(QFont::Normal);
  setFont(font);
  setAttribute(Qt::WA_WindowPropagation);  // the popup menu and message box use it too

  // Created in tab index order; labels and the status bar take no focus.
  cmdStart_ = new QPushButton(Text(RunController::kStart), this);
  cmdStart_->setObjectName(QStringLiteral("cmdStart"));
  Place(cmdStart_, 416, 8, 73, 25);

  txtModPath_ = new QLineEdit(this);
  txtModPath_->setObjectName(QStringLiteral("txtModPath"));
  Place(txtModPath_, 64, 8, 345, 19);

  const std::array<const char*, 3> labelTexts = {"Mod Path:", "Sub Path:", "Mesh Type:"};
  for (size_t i = 0; i < labModPath_.size(); ++i) {
    labModPath_[i] = new QLabel(Text(labelTexts[i]), this);
    labModPath_[i]->setObjectName(QStringLiteral("labModPath"));  // one control array
  }
  Place(labModPath_[0], 8, 11, 49, 13, true);

  lstList_ = new QTreeView(this);
  lstList_->setObjectName(QStringLiteral("lstList"));
  lstList_->setModel(model_);
  lstList_->setRootIsDecorated(false);
  lstList_->setItemsExpandable(false);
  lstList_->setUniformRowHeights(true);  // keeps 100,000 rows cheap to lay out and scroll
  lstList_->setAllColumnsShowFocus(true);
  lstList_->setSelectionMode(QAbstractItemView::SingleSelection);
  lstList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lstList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lstList_->setSortingEnabled(false);  // the window sorts on header clicks itself
  QHeaderView* header = lstList_->header();
  header->setSectionsClickable(true);
  header->setSectionsMovable(false);
  header->setStretchLastSection(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setSortIndicatorShown(false);
  for (int c = 0; c < kColumnCount; ++c) header->resizeSection(c, kColumnWidths[static_cast<size_t>(c)]);
  Place(lstList_, 8, 64, 841, 449);

  stsMain_ = new QStatusBar(this);
  stsMain_->setObjectName(QStringLiteral("stsMain"));
  stsMain_->setGeometry(0, 641, 897, std::max(19, stsMain_->sizeHint().height()));

  cbbType_ = new QComboBox(this);
  cbbType_->setObjectName(QStringLiteral("cbbType"));
  cbbType_->setEditable(false);
  Place(cbbType_, 320, 32, 89, 21);

  txtSubPath_ = new QLineEdit(this);
  txtSubPath_->setObjectName(QStringLiteral("txtSubPath"));
  Place(txtSubPath_, 64, 32, 185, 19);

  Place(labModPath_[1], 8, 35, 47, 13, true);
  Place(labModPath_[2], 256, 35, 56, 13, true);

  chkFastMode_ = new QCheckBox(QStringLiteral("Fast Mode"), this);
  chkFastMode_->setObjectName(QStringLiteral("chkFastMode"));
  Place(chkFastMode_, 416, 40, 73, 17, true);

  setTabOrder(cmdStart_, txtModPath_);
  setTabOrder(txtModPath_, lstList_);
  setTabOrder(lstList_, cbbType_);
  setTabOrder(cbbType_, txtSubPath_);
  setTabOrder(txtSubPath_, chkFastMode_);

  mnuContext_ = new QMenu(QStringLiteral("Dummy"), this);
  mnuContext_->setObjectName(QStringLiteral("mnuContext"));
  mnuOpenFile_ = mnuContext_->addAction(QStringLiteral("Open File"));
  mnuOpenFile_->setObjectName(QStringLiteral("mnuOpenFile"));
  mnuOpenFolder_ = mnuContext_->addAction(QStringLiteral("Open Folder"));
  mnuOpenFolder_->setObjectName(QStringLiteral("mnuOpenFolder"));
  mnuCopyToClipboard_ = mnuContext_->addAction(QStringLiteral("Copy To Clipboard"));
  mnuCopyToClipboard_->setObjectName(QStringLiteral("mnuCopyToClipboard"));

  connect(cmdStart_, &QPushButton::clicked, this, &MainWindow::StartClicked);
  connect(header, &QHeaderView::sectionClicked, this, &MainWindow::HeaderClicked);
  // Any button pressed on a row makes it SelItem, so a right click on a row
  // opens the menu for that row.
  connect(lstList_, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
    if (index.isValid()) list_.Select(static_cast<size_t>(index.row()));
  });
  lstList_->viewport()->installEventFilter(this);
  connect(mnuOpenFile_, &QAction::triggered, this, &MainWindow::OpenFile);
  connect(mnuOpenFolder_, &QAction::triggered, this, &MainWindow::OpenFolder);
  connect(mnuCopyToClipboard_, &QAction::triggered, this, &MainWindow::CopyToClipboard);

  // The window opens with its caption, the proposed mod root and the kinds.
  txtModPath_->setText(Text(DefaultModRoot(programFolder)));
  for (const MeshKindInfo& kind : kMeshKinds) cbbType_->addItem(Text(kind.displayName));
  cbbType_->setCurrentIndex(0);

  resize(kDesignWidth, kDesignHeight);
  KeepMinimumOuterSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(kDesignWidth / 2, kDesignHeight / 2));
  }
  cmdStart_->setFocus();
  sinceRowsShown_.start();
  sincePolled_.start();
  LayOut();
}

MainWindow::~MainWindow() {
  // The list and its model go before list_, which the model reads; QWidget
  // would delete its children only after the members are gone. The filter
  // goes first: the list's viewport sends events while it is destroyed.
  lstList_->viewport()->removeEventFilter(this);
  delete lstList_;
  delete model_;
}

// --- RunView ----------------------------------------------------------------

void MainWindow::RowsCleared() {
  model_->Reset();
  lstList_->header()->setSortIndicatorShown(false);
  sinceRowsShown_.restart();
}

void MainWindow::ClearRows() {
  list_.Clear();
  RowsCleared();
}

void MainWindow::AddResultRow(const ResultRow& row) {
  ResultRow shown = row;
  shown.filename = ToNativePath(row.filename);
  list_.Append(std::move(shown));
}

void MainWindow::SetButtonCaption(std::string_view caption) { cmdStart_->setText(Text(caption)); }

void MainWindow::SetWaitCursor(bool wait) {
  if (wait) setCursor(Qt::WaitCursor);
  else unsetCursor();
}

void MainWindow::SetStatusText(std::string_view text) { stsMain_->showMessage(Text(ToNativePath(text))); }

void MainWindow::ProcessEvents() {
  // New rows reach the list in batches: one insertion, layout and repaint
  // per interval instead of one per file.
  if (model_->PendingCount() != 0 && sinceRowsShown_.hasExpired(kShowRowsEveryMs)) {
    model_->Flush();
    sinceRowsShown_.restart();
  }
  // Polling the window system is a system call or more, which costs more
  // than the whole check of a small mesh; a click waits at most a few
  // milliseconds for it. What the program posted itself (a queued click,
  // a deferred close) is delivered at once.
  if (sincePolled_.hasExpired(kPollEveryMs)) {
    QCoreApplication::processEvents();
    sincePolled_.restart();
  } else {
    QCoreApplication::sendPostedEvents();
  }
}

bool MainWindow::FastModeChecked() { return chkFastMode_->isChecked(); }
MeshKind MainWindow::SelectedKind() {
  const int index = std::clamp(cbbType_->currentIndex(), 0, static_cast<int>(kMeshKinds.size()) - 1);
  return kMeshKinds[static_cast<size_t>(index)].kind;
}
std::string MainWindow::ModPathText() { return txtModPath_->text().toStdString(); }
std::string MainWindow::SubPathText() { return txtSubPath_->text().toStdString(); }

void MainWindow::ShowLoadError(std::string_view description) {
  model_->Flush();  // the list shows every row before the scan waits
  QMessageBox box(QMessageBox::Critical, Text(kAppTitle), Text(LoadFailureText(description)),
                  QMessageBox::Ok, this);
  box.exec();
}

void MainWindow::ShowWalkError(std::string_view description) {
  model_->Flush();
  QMessageBox box(QMessageBox::Critical, Text(kAppTitle), Text(description), QMessageBox::Ok, this);
  box.exec();
}

void MainWindow::CloseWindow() { close(); }

// --- Commands ---------------------------------------------------------------

void MainWindow::StartClicked() {
  run_.Click();
  model_->Flush();
}

void MainWindow::HeaderClicked(int column) {
  if (column >= 0 && column < kColumnCount && !run_.Running()) {
    lstList_->setUpdatesEnabled(false);
    model_->Reorder([&] { run_.HeaderClicked(static_cast<Column>(column)); });
    lstList_->setUpdatesEnabled(true);
  }
  // The header turns its own indicator on every click; show the list's state.
  QHeaderView* header = lstList_->header();
  header->setSortIndicator(static_cast<int>(list_.SortKey()),
                           list_.Order() == SortOrder::Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  header->setSortIndicatorShown(list_.Sorted());
}

void MainWindow::OpenFile() { vellmark::OpenFile(list_, desktop_); }
void MainWindow::OpenFolder() { vellmark::OpenFolder(list_, desktop_); }
void MainWindow::CopyToClipboard() { vellmark::CopyToClipboard(list_, desktop_); }

// --- Window events ----------------------------------------------------------

void MainWindow::LayOut() {
  const int statusHeight = stsMain_->height();
  stsMain_->setGeometry(0, height() - statusHeight, width(), statusHeight);
  lstList_->setGeometry(2, 58, width() - 4, height() - statusHeight - 60);
}

void MainWindow::KeepMinimumOuterSize() {
  // Qt's minimum applies to the client area; the frame and caption make up
  // the rest of the outer size. Before the frame is known the whole minimum
  // goes to the client area, which errs on the large side.
  const QSize frame = frameGeometry().size() - geometry().size();
  const QSize minimum(std::max(0, kMinOuterWidth - frame.width()), std::max(0, kMinOuterHeight - frame.height()));
  if (minimumSize() != minimum) setMinimumSize(minimum);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (isMinimized()) return;
  KeepMinimumOuterSize();
  // The minimum is only a hint to the window manager; without one that keeps
  // to it the window can still be made smaller, and springs back here.
  if (width() < minimumWidth() || height() < minimumHeight()) {
    resize(std::max(width(), minimumWidth()), std::max(height(), minimumHeight()));
  }
  LayOut();
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  KeepMinimumOuterSize();
  LayOut();
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Resizes are not laid out while minimized; catch up on restore.
  if (event->type() == QEvent::WindowStateChange && !isMinimized()) LayOut();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (run_.RequestClose()) event->accept();
  else event->ignore();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lstList_->viewport()) {
    if (event->type() == QEvent::MouseButtonRelease) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // Wherever the button is released, the menu acts on SelItem. popup()
      // does not wait, so a running scan goes on while the menu is open.
      if (mouse->button() == Qt::RightButton && list_.SelectedRow() != nullptr) {
        mnuContext_->popup(mouse->globalPosition().toPoint());
      }
    } else if (event->type() == QEvent::MouseButtonDblClick) {
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) OpenFile();
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vellmark
