#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QWindow>

#include <QSignalSpy>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include "support/fault_file_system.h"
#include "support/mesh_writer.h"
#include "support/temp_tree.h"
#include "qt/qt_desktop_services.h"
#include "qt/details_dialog.h"
#include "qt/main_window.h"
#include "ui_test_support.h"

namespace vellmark::testing {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Columns as the view numbers them.
constexpr int kId = static_cast<int>(vellmark::Column::Id);
constexpr int kFilename = static_cast<int>(vellmark::Column::Filename);
constexpr int kSize = static_cast<int>(vellmark::Column::Size);
constexpr int kTexMem = static_cast<int>(vellmark::Column::TexMem);
constexpr int kError = static_cast<int>(vellmark::Column::Error);
constexpr int kVer = static_cast<int>(vellmark::Column::Ver);
constexpr int kU2 = static_cast<int>(vellmark::Column::U2);

std::vector<uint8_t> CleanMesh(int32_t vertnum = 3) {
  return WriteMesh(MakeMesh(11, {{LodOf(1000), LodOf(200)}}, vertnum), MeshKind::Static);
}
// Its last LOD keeps too many polygons: "polycount: GEOM0 LOD1".
std::vector<uint8_t> MeshWithIssue() { return WriteMesh(MakeMesh(11, {{LodOf(400), LodOf(300)}}), MeshKind::Static); }
std::vector<uint8_t> BrokenMesh() {
  std::vector<uint8_t> bytes = CleanMesh();
  bytes.resize(bytes.size() / 2);
  return bytes;
}

// The window with the test as its loop during a run: the run is drained a
// checkpoint at a time, and after each the input runs (the hook, then what
// Qt has queued). Yield 1 comes once the Start has returned, one more at
// each file and each sub folder, in scan order; a click on Start returns
// once the walk has returned.
class TestWindow final : public MainWindow {
 public:
  using MainWindow::MainWindow;
  std::function<void(int yield)> onYield;

  void StartDraining() override {
    // Details read again, with no walk: the window's own timer drains.
    if (!Run().WalkActive()) return MainWindow::StartDraining();
    int yields = 0;
    const auto yield = [&] {
      ++yields;
      if (onYield) onYield(yields);
      QCoreApplication::sendPostedEvents();
    };
    yield();
    while (Run().WalkActive()) {
      if (Presenter().Drain({.checkpoints = 1, .wait = std::nullopt}) > 0) yield();
    }
  }
};

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    TestApp();
    window = std::make_unique<TestWindow>(fs, desktop, "/opt/mods/mymod/tools/checker");
    EXPECT_EQ(window->Presenter().ScanJobs(), 0) << "one thread per core";
    window->show();
  }
  // Runs call in the yield numbered at (of every run to come).
  void AtYield(int at, std::function<void()> call) {
    window->onYield = [at, call = std::move(call)](int yield) {
      if (yield == at) call();
    };
  }

  template <typename T>
  T* Child(const char* name) const {
    T* child = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QTreeView* List() const { return Child<QTreeView>("lstList"); }
  QPushButton* StartButton() const { return Child<QPushButton>("cmdStart"); }
  QString Status() const { return Child<QStatusBar>("stsMain")->currentMessage(); }

  // Clicks Start with the tree's root as mod root; returns when the walk has returned.
  void Scan(const std::string& sub = "") {
    Child<QLineEdit>("txtModPath")->setText(Q(tree.Root()));
    Child<QLineEdit>("txtSubPath")->setText(Q(sub));
    StartButton()->click();
  }

  // The texts of one column, top to bottom.
  std::vector<QString> Column(int column) const {
    std::vector<QString> texts;
    const QAbstractItemModel* model = List()->model();
    for (int r = 0; r < model->rowCount(); ++r) texts.push_back(model->index(r, column).data().toString());
    return texts;
  }

  void ClickHeader(int column) {
    QHeaderView* header = List()->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
  }

  TempTree tree;
  FaultFileSystem fs;
  RecordingDesktop desktop;
  std::unique_ptr<TestWindow> window;
};

// --- The window as it opens ------------------------------------------------

TEST(DefaultModRootTest, TwoLevelsAboveTheProgramFolder) {
  struct Case {
    const char* programFolder;
    const char* expected;
  };
  for (const Case& c : {Case{"/opt/mods/mymod/tools/checker", "/opt/mods/mymod"},
                        Case{"/work/main/build/bin", "/work/main"}, Case{"/a/b", ""}, Case{"/tools", ""},
                        Case{"relative/build/bin", "relative"}}) {
    EXPECT_EQ(DefaultModRoot(c.programFolder), c.expected) << c.programFolder;
  }
}

TEST_F(WindowTest, OpensWithCaptionInputsAndDesignLayout) {
  EXPECT_EQ(window->objectName(), QStringLiteral("frmMain"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Vellmark 1.0.0"));
  EXPECT_EQ(window->font().family(), QStringLiteral("Tahoma"));
  EXPECT_DOUBLE_EQ(window->font().pointSizeF(), 8.25);
  EXPECT_EQ(window->size(), QSize(897, 660));

  EXPECT_EQ(Child<QLineEdit>("txtModPath")->text(), QStringLiteral("/opt/mods/mymod"));
  EXPECT_EQ(Child<QLineEdit>("txtSubPath")->text(), QString());
  EXPECT_FALSE(Child<QCheckBox>("chkFastMode")->isChecked());
  EXPECT_EQ(Child<QCheckBox>("chkFastMode")->text(), QStringLiteral("Fast Mode"));
  EXPECT_EQ(StartButton()->text(), QStringLiteral("Start"));
  auto* kinds = Child<QComboBox>("cbbType");
  EXPECT_FALSE(kinds->isEditable());
  ASSERT_EQ(kinds->count(), 4);
  EXPECT_EQ(kinds->itemText(0), QStringLiteral("StaticMesh"));
  EXPECT_EQ(kinds->itemText(1), QStringLiteral("BundledMesh"));
  EXPECT_EQ(kinds->itemText(2), QStringLiteral("SkinnedMesh"));
  EXPECT_EQ(kinds->itemText(3), QStringLiteral("All Kinds"));
  EXPECT_EQ(kinds->currentText(), QStringLiteral("StaticMesh"));
  EXPECT_FALSE(Child<QCheckBox>("chkReadArchives")->isChecked());
  EXPECT_EQ(Child<QCheckBox>("chkReadArchives")->text(), QStringLiteral("Read Archives"));

  // Design positions in pixels (15 twips per pixel), moved right only as far
  // as the toolkit's texts need: no control is cut or overlaps another, and
  // the list of kinds fits its longest entry.
  const QList<QLabel*> labels = window->findChildren<QLabel*>(QStringLiteral("labModPath"));
  ASSERT_EQ(labels.size(), 3);
  const std::array<std::pair<QString, QPoint>, 3> expectedLabels = {
      std::pair{QStringLiteral("Mod Path:"), QPoint(8, 11)}, std::pair{QStringLiteral("Sub Path:"), QPoint(8, 35)},
      std::pair{QStringLiteral("Mesh Type:"), QPoint(256, 35)}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(labels[static_cast<qsizetype>(i)]->text(), expectedLabels[i].first);
    EXPECT_GE(labels[static_cast<qsizetype>(i)]->x(), expectedLabels[i].second.x());
    EXPECT_EQ(labels[static_cast<qsizetype>(i)]->y(), expectedLabels[i].second.y());
  }
  constexpr int kOnTheListsMiddle = -1;
  constexpr int kOnTheButtonsMiddle = -2;  // the "..." button's
  const std::vector<std::pair<QWidget*, QRect>> designed = {
      {StartButton(), QRect(416, 8, 73, 25)},
      {Child<QLineEdit>("txtModPath"), QRect(64, 8, 345, 19)},
      {Child<QLineEdit>("txtSubPath"), QRect(64, 32, 185, 19)},
      {kinds, QRect(320, 32, 89, 21)},
      {Child<QCheckBox>("chkFastMode"), QRect(416, kOnTheListsMiddle, 73, 17)},
      {Child<QToolButton>("cmdModPathBrowse"), QRect(495, 8, 25, 21)},
      {labels[0], QRect(8, 11, 49, 13)},
      {labels[1], QRect(8, 35, 47, 13)},
      {labels[2], QRect(256, 35, 56, 13)},
      {Child<QCheckBox>("chkReadArchives"), QRect(495, kOnTheListsMiddle, 90, 17)},
      {Child<QLabel>("labGameRoot"), QRect(593, 35, 58, 13)},
      {Child<QLineEdit>("txtGameRoot"), QRect(655, 32, kGameRootLeast, 19)},
      {Child<QCheckBox>("chkCheckTemplates"), QRect(528, kOnTheButtonsMiddle, 105, 17)}};
  for (const auto& [w, design] : designed) {
    EXPECT_GE(w->x(), design.x()) << w->objectName().toStdString();
    // The check boxes sit on the Mesh Type list's middle, as Qt draws them.
    QWidget* browse = Child<QToolButton>("cmdModPathBrowse");
    const int top = design.y() == kOnTheListsMiddle     ? kinds->y() + (kinds->height() - w->height()) / 2
                    : design.y() == kOnTheButtonsMiddle ? browse->y() + (browse->height() - w->height()) / 2
                                                        : design.y();
    EXPECT_EQ(w->y(), top) << w->objectName().toStdString();
    EXPECT_GE(w->width(), design.width()) << w->objectName().toStdString();
    for (const auto& [other, unused] : designed) {
      if (other != w) {
        EXPECT_FALSE(w->geometry().intersects(other->geometry())) << w->objectName().toStdString();
      }
    }
  }
  for (QWidget* w : {static_cast<QWidget*>(labels[0]), static_cast<QWidget*>(labels[1]),
                     static_cast<QWidget*>(labels[2]), static_cast<QWidget*>(kinds),
                     static_cast<QWidget*>(Child<QCheckBox>("chkFastMode"))}) {
    EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
  }
  EXPECT_EQ(Child<QLineEdit>("txtModPath")->geometry().right(), kinds->geometry().right());

  // Focus order, starting at the Start button.
  std::vector<QString> order;
  QWidget* w = StartButton();
  for (int i = 0; i < 10; ++i, w = w->nextInFocusChain()) {
    while (w->focusPolicy() == Qt::NoFocus || !w->isVisible()) w = w->nextInFocusChain();
    order.push_back(w->objectName());
  }
  EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("cmdStart"), QStringLiteral("txtModPath"),
                                         QStringLiteral("lstList"), QStringLiteral("cbbType"),
                                         QStringLiteral("txtSubPath"), QStringLiteral("chkFastMode"),
                                         QStringLiteral("cmdModPathBrowse"), QStringLiteral("chkCheckTemplates"),
                                         QStringLiteral("chkReadArchives"), QStringLiteral("txtGameRoot")}));

  // The designed widths, or the width a header needs; Filename takes the
  // rest of the list, so there is no horizontal scroll bar.
  QHeaderView* header = List()->header();
  const std::array<std::pair<const char*, int>, 7> columns = {
      std::pair{"ID", 30}, {"Filename", 600}, {"Size", 60}, {"TexMem", 60}, {"Error", 120}, {"Ver", 30}, {"u2", 30}};
  ASSERT_EQ(List()->model()->columnCount(), 7);
  int sum = 0;
  for (int c = 0; c < 7; ++c) {
    const QString title = QString::fromLatin1(columns[static_cast<size_t>(c)].first);
    EXPECT_EQ(List()->model()->headerData(c, Qt::Horizontal).toString(), title);
    if (c != kFilename) {
      EXPECT_GE(header->sectionSize(c), columns[static_cast<size_t>(c)].second) << c;
    }
    EXPECT_GT(header->sectionSize(c), header->fontMetrics().horizontalAdvance(title)) << c;
    sum += header->sectionSize(c);
  }
  EXPECT_EQ(sum, List()->viewport()->width());
  EXPECT_FALSE(List()->horizontalScrollBar()->isVisible());

  auto* menu = Child<QMenu>("mnuContext");
  EXPECT_FALSE(menu->isVisible());
  std::vector<QString> entries;
  for (const QAction* a : menu->actions()) entries.push_back(a->objectName() + QLatin1Char('=') + a->text());
  // The designed entries first, then the additions.
  EXPECT_EQ(entries,
            (std::vector<QString>{QStringLiteral("mnuOpenFile=Open File"), QStringLiteral("mnuOpenFolder=Open Folder"),
                                  QStringLiteral("mnuCopyToClipboard=Copy To Clipboard"), QStringLiteral("="),
                                  QStringLiteral("mnuShowDetails=Show Details"), QStringLiteral("="),
                                  QStringLiteral("mnuProblemsOnly=Problems Only"),
                                  QStringLiteral("mnuRelativePaths=Paths Relative To Mod Path"),
                                  QStringLiteral("mnuSaveListAs=Save List As..."),
                                  QStringLiteral("mnuShowAllMeshes=Show All Meshes")}));
}

TEST_F(WindowTest, TheWindowAndTheApplicationShowThePackagesIcon) {
  EXPECT_FALSE(window->windowIcon().isNull());
  EXPECT_FALSE(window->windowIcon().availableSizes().isEmpty());
  EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
  EXPECT_FALSE(window->Details()->windowIcon().isNull());
}

TEST_F(WindowTest, ListFollowsTheWindowSizeAndTheMinimumHolds) {
  const int status = Child<QStatusBar>("stsMain")->height();
  // The tabs take the top of the list's place.
  const int tabs = Child<QTabBar>("tabLists")->height();
  auto expectLayout = [&] {
    const QSize client = window->size();
    EXPECT_EQ(Child<QTabBar>("tabLists")->geometry(), QRect(2, 58, client.width() - 4, tabs));
    EXPECT_EQ(List()->geometry(), QRect(2, 58 + tabs, client.width() - 4, client.height() - status - 60 - tabs));
    EXPECT_EQ(Child<QStatusBar>("stsMain")->geometry(), QRect(0, client.height() - status, client.width(), status));
  };
  EXPECT_EQ(window->size(), QSize(897, 660));
  expectLayout();

  window->resize(997, 760);  // 100 pixels larger each way
  EXPECT_EQ(List()->geometry(), QRect(2, 58 + tabs, 893 + 100, 660 + 100 - status - 60 - tabs));
  expectLayout();

  // The minimum is the outer size, frame included: as designed, or wider
  // where the row of inputs needs it, so every control shows whole.
  window->resize(200, 100);
  int inputsRight = 0;
  for (const QWidget* w : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (w->isVisible() && w->y() < 58) inputsRight = std::max(inputsRight, w->geometry().right() + 1);
  }
  const int frame = window->frameGeometry().width() - window->width();
  EXPECT_EQ(window->frameGeometry().size(), QSize(std::max(500, inputsRight + 8 + frame), 300));
  for (const QWidget* w : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (w->isVisible()) {
      EXPECT_LE(w->geometry().right(), window->width() - 1) << w->objectName().toStdString();
    }
  }
  EXPECT_FALSE(List()->horizontalScrollBar()->isVisible());
  expectLayout();

  // Widths from the least one the inputs leave (the test's font is wider
  // than the designed one).
  const int least = window->width();
  window->resize(least + 40, 120);  // only the height is too small
  EXPECT_EQ(window->width(), least + 40);
  EXPECT_EQ(window->frameGeometry().height(), 300);
  expectLayout();

  // Made smaller from outside (a window manager that ignores the minimum):
  // the window springs back in the dimension that was too small.
  window->windowHandle()->resize(least + 60, 150);
  QCoreApplication::processEvents();
  EXPECT_EQ(window->width(), least + 60);
  EXPECT_EQ(window->frameGeometry().height(), 300);
  expectLayout();

  // No layout while minimized; restoring lays the list out for the new size.
  const QRect before = List()->geometry();
  window->setWindowState(Qt::WindowMinimized);
  window->resize(least + 100, 600);
  EXPECT_EQ(List()->geometry(), before);
  window->setWindowState(Qt::WindowNoState);
  EXPECT_EQ(window->size(), QSize(least + 100, 600));
  expectLayout();
}

// --- A scan in the window --------------------------------------------------

TEST_F(WindowTest, WithSeveralJobsRowsAndBoxesComeInScanOrder) {
  // Unreadable files here and there among good ones, in several folders:
  // each box comes when its row is next, with every row before it shown
  // and none after it.
  std::vector<int> failedRows;
  for (int i = 0; i < 48; ++i) {
    const std::string name = "d" + std::to_string(i / 12) + "/m" + std::to_string(10 + i % 12) + ".staticmesh";
    const bool broken = i % 7 == 3;
    tree.File(name, broken ? BrokenMesh() : CleanMesh());
    if (broken) failedRows.push_back(i);
  }
  MessageBoxAnswerer boxes;
  std::vector<int> rowsShownAtBoxes;
  boxes.onBox = [&] { rowsShownAtBoxes.push_back(List()->model()->rowCount()); };
  window->SetScanJobs(4);
  Scan();
  EXPECT_EQ(rowsShownAtBoxes, failedRows);
  const std::vector<QString> names = Column(kFilename);
  ASSERT_EQ(names.size(), 48u);
  for (int i = 0; i < 48; ++i) {
    EXPECT_TRUE(names[static_cast<size_t>(i)].endsWith(
        Q("d" + std::to_string(i / 12) + "/m" + std::to_string(10 + i % 12) + ".staticmesh")))
        << i;
  }
  EXPECT_EQ(Status(), QStringLiteral("Finished..."));
}

TEST_F(WindowTest, StartListsRowsInScanOrderWithTheirColours) {
  // A holds a1 and a2 (unreadable), then the folders B and C.
  tree.File("A/a1.staticmesh", CleanMesh());
  tree.File("A/a2.staticmesh", BrokenMesh());
  tree.File("A/notes.txt", 10);
  tree.File("A/x.bundledmesh", CleanMesh());
  tree.File("A/B/b1.staticmesh", MeshWithIssue());
  tree.File("A/C/c1.STATICMESH", CleanMesh());

  bool waitCursorDuringRun = false;
  QString captionDuringRun;
  AtYield(3, [&] {
    waitCursorDuringRun = window->cursor().shape() == Qt::WaitCursor;
    captionDuringRun = StartButton()->text();
  });
  MessageBoxAnswerer boxes;
  int rowsShownAtBox = -1;
  boxes.onBox = [&] { rowsShownAtBox = List()->model()->rowCount(); };
  Scan("A");

  const std::string a = tree.Root() + "/A/";
  EXPECT_EQ(Column(kId), (std::vector<QString>{QStringLiteral("1"), QStringLiteral("2"),
                                                            QStringLiteral("3"), QStringLiteral("4")}));
  EXPECT_EQ(Column(kFilename), (std::vector<QString>{Q(a + "a1.staticmesh"), Q(a + "a2.staticmesh"),
                                                                  Q(a + "B/b1.staticmesh"),
                                                                  Q(a + "C/c1.STATICMESH")}));
  EXPECT_EQ(Column(kError),
            (std::vector<QString>{QString(), QString(), QStringLiteral("polycount: GEOM0 LOD1"), QString()}));
  EXPECT_EQ(Column(kSize)[1], QStringLiteral("0"));
  EXPECT_EQ(Column(kTexMem)[1], QStringLiteral("0"));
  EXPECT_EQ(Column(kVer)[0], QStringLiteral("11"));

  const QAbstractItemModel* model = List()->model();
  for (int r = 0; r < 4; ++r) {
    const QModelIndex error = model->index(r, kError);
    EXPECT_EQ(error.data(Qt::ForegroundRole).value<QColor>(), QColor(191, 0, 0)) << r;
    EXPECT_TRUE(error.data(Qt::FontRole).value<QFont>().bold()) << r;
    const QVariant nameColour = model->index(r, kFilename).data(Qt::ForegroundRole);
    if (r == 1) EXPECT_EQ(nameColour.value<QColor>(), QColor(191, 0, 0));
    else EXPECT_FALSE(nameColour.isValid()) << r;
    EXPECT_FALSE(model->index(r, kFilename).data(Qt::FontRole).isValid()) << r;
    EXPECT_EQ(model->index(r, kId).data(ResultModel::kKeyRole).toString(),
              QStringLiteral("k") + QString::number(r + 1));
  }

  // The unreadable file's box, shown while the scan waited for it.
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_EQ(boxes.seen[0].title, QStringLiteral("Vellmark"));
  EXPECT_TRUE(boxes.seen[0].text.startsWith(QStringLiteral("LoadMesh\n"))) << boxes.seen[0].text.toStdString();
  EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
  EXPECT_EQ(boxes.seen[0].buttons, QMessageBox::Ok);
  EXPECT_EQ(rowsShownAtBox, 1);

  EXPECT_TRUE(waitCursorDuringRun);
  EXPECT_EQ(captionDuringRun, QStringLiteral("Stop"));
  EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(StartButton()->text(), QStringLiteral("Start"));
  EXPECT_EQ(Status(), QStringLiteral("Finished..."));
}

TEST_F(WindowTest, AFolderThatCannotBeListedIsReportedAndTheScanGoesOn) {
  tree.File("A/bad/x.staticmesh", CleanMesh());
  tree.File("A/good/y.staticmesh", CleanMesh());
  fs.RefuseListing(tree.Root() + "\\A\\bad\\");
  MessageBoxAnswerer boxes;
  Scan("A");

  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_EQ(boxes.seen[0].title, QStringLiteral("Vellmark"));
  EXPECT_FALSE(boxes.seen[0].text.startsWith(QStringLiteral("LoadMesh"))) << boxes.seen[0].text.toStdString();
  EXPECT_TRUE(boxes.seen[0].text.contains(Q(tree.Root() + "/A/bad"))) << boxes.seen[0].text.toStdString();
  EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
  EXPECT_EQ(Column(kFilename), std::vector<QString>{Q(tree.Root() + "/A/good/y.staticmesh")});
  EXPECT_EQ(Status(), QStringLiteral("Finished..."));
}

TEST_F(WindowTest, RowsShowWhileTheScanRuns) {
  for (int i = 0; i < 4; ++i) tree.File("m" + std::to_string(i) + ".staticmesh", CleanMesh());
  // Yield 4 comes before m2: after it, the two rows so far show; the next
  // ones wait for the next interval.
  int shownAtThirdFile = -1;
  window->onYield = [&](int yield) {
    if (yield == 4) std::this_thread::sleep_for(WindowPresenter::kShowRowsEvery + std::chrono::milliseconds(20));
    if (yield == 5) shownAtThirdFile = List()->model()->rowCount();
  };
  Scan();
  EXPECT_EQ(shownAtThirdFile, 2);
  EXPECT_EQ(List()->model()->rowCount(), 4);
}

TEST_F(WindowTest, StopInAYieldKeepsTheRowsSoFar) {
  for (int i = 0; i < 8; ++i) tree.File("m" + std::to_string(i) + ".staticmesh", CleanMesh());
  // Stop comes before m3; the scan's threads have read ahead of it.
  AtYield(5, [&] { StartButton()->click(); });
  window->SetScanJobs(4);
  Scan();

  // The files before the Stop are listed; no later one is.
  EXPECT_EQ(Column(kId),
            (std::vector<QString>{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
  EXPECT_EQ(Status(), QStringLiteral("Aborted by user..."));
  EXPECT_EQ(StartButton()->text(), QStringLiteral("Start"));
  EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
  EXPECT_FALSE(window->Run().Running());
  EXPECT_FALSE(window->Run().WalkActive());

  // The next Start lists everything again from ID 1.
  window->onYield = nullptr;
  Scan();
  EXPECT_EQ(List()->model()->rowCount(), 8);
  EXPECT_EQ(Column(kId).front(), QStringLiteral("1"));
  EXPECT_EQ(Status(), QStringLiteral("Finished..."));
}

// Records whether a walk was on the stack when the window went away.
class HideWatcher : public QObject {
 public:
  explicit HideWatcher(const MainWindow& w) : w_(w) {}
  bool hidden = false;
  bool walkActiveAtHide = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide) {
      hidden = true;
      walkActiveAtHide = w_.Run().WalkActive();
    }
    return false;
  }

 private:
  const MainWindow& w_;
};

TEST_F(WindowTest, CloseWhileAStoppedWalkReturnsClosesOnceItHasReturned) {
  // Stopped in A, the walk still yields in the top folder before B.
  tree.File("A/a1.staticmesh", CleanMesh());
  tree.File("A/a2.staticmesh", CleanMesh());
  tree.File("B/b1.staticmesh", CleanMesh());
  HideWatcher watcher(*window);
  window->installEventFilter(&watcher);
  // Yield 2 comes before A, 3 before a1, 4 before a2.
  AtYield(4, [&] {
    StartButton()->click();  // Stop
    // The walk is still on its way out: this close is remembered.
    EXPECT_FALSE(window->Run().Running());
    EXPECT_TRUE(window->Run().WalkActive());
    window->close();
    EXPECT_TRUE(window->isVisible());
  });
  Scan();

  EXPECT_TRUE(watcher.hidden);
  EXPECT_FALSE(watcher.walkActiveAtHide);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(List()->model()->rowCount(), 1);
}

// The window as Qt's own loop drives it, with no test in between: the Start
// click returns at once, the rows come through the loop, and a Stop clicked
// from the loop while the scan is busy with a file takes effect at once.
TEST(WindowOnQtsLoopTest, StartReturnsAtOnceAndAStopFromTheLoopKeepsTheRowsShown) {
  TestApp();
  TempTree tree;
  FaultFileSystem fs;
  RecordingDesktop desktop;
  for (int i = 0; i < 3; ++i) tree.File("m" + std::to_string(i) + ".staticmesh", CleanMesh());
  // m1 takes until the test lets it go (or a minute).
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  fs.After(FsCall::OpenRead, tree.Path("m1.staticmesh"), [&] {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
  });
  MainWindow window(fs, desktop, "/opt/mods/mymod/tools/checker");
  window.show();
  EXPECT_EQ(window.Presenter().ScanJobs(), 0) << "one thread per core";
  // On one thread m0's row is out before m1 is read, whatever the machine's
  // load; with more, the scanning thread itself may take m1 and hold the
  // row done before it back until m1 is read.
  window.Presenter().SetScanJobs(1);
  auto* start = window.findChild<QPushButton*>(QStringLiteral("cmdStart"));
  window.findChild<QLineEdit*>(QStringLiteral("txtModPath"))->setText(Q(tree.Root()));
  QSignalSpy ended(&window, &MainWindow::runEnded);
  start->click();
  EXPECT_TRUE(window.Run().Running());  // the click has returned during the run
  EXPECT_EQ(start->text(), QStringLiteral("Stop"));
  // A bound for a slow machine (a sanitizer build under load), not a timing.
  for (int i = 0; i < 4000 && window.Model().rowCount() < 1; ++i) QTest::qWait(10);
  EXPECT_EQ(window.Model().rowCount(), 1);  // m0, shown while m1 is being read

  QTimer::singleShot(0, start, &QPushButton::click);  // Stop, from the loop
  QTest::qWait(30);
  EXPECT_FALSE(window.Run().Running());
  EXPECT_TRUE(window.Run().WalkActive());  // m1 still being read
  EXPECT_EQ(start->text(), QStringLiteral("Start"));
  EXPECT_EQ(window.findChild<QStatusBar*>(QStringLiteral("stsMain"))->currentMessage(),
            QStringLiteral("Aborted by user..."));
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  ASSERT_TRUE(ended.wait(60000));
  EXPECT_FALSE(window.Run().WalkActive());
  EXPECT_EQ(window.Model().rowCount(), 1);  // nothing read after the Stop
}

TEST_F(WindowTest, StartIgnoredWhileAStoppedWalkReturns) {
  tree.File("A/a1.staticmesh", CleanMesh());
  tree.File("A/a2.staticmesh", CleanMesh());
  tree.File("B/b1.staticmesh", CleanMesh());
  AtYield(4, [&] {  // before a2
    StartButton()->click();  // Stop
    StartButton()->click();  // Start while the walk returns: ignored
  });
  Scan();
  EXPECT_EQ(List()->model()->rowCount(), 1);
  EXPECT_EQ(Status(), QStringLiteral("Aborted by user..."));
  EXPECT_FALSE(window->Run().WalkActive());
}

TEST_F(WindowTest, HeaderClickDuringARunChangesNothing) {
  // Scan order a, b, c with sizes large, small, middle.
  tree.File("a.staticmesh", CleanMesh(300));
  tree.File("b.staticmesh", CleanMesh(3));
  tree.File("c.staticmesh", CleanMesh(100));
  AtYield(4, [&] { ClickHeader(kSize); });  // before c
  Scan();

  // The run ends in the order it started with, "ID" ascending, with its arrow.
  EXPECT_EQ(Column(kId),
            (std::vector<QString>{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
  EXPECT_TRUE(window->Model().List().Sorted());
  EXPECT_EQ(window->Model().List().SortKey(), Column::Id);
  EXPECT_EQ(window->Model().List().Order(), SortOrder::Ascending);
  EXPECT_TRUE(List()->header()->isSortIndicatorShown());
  EXPECT_EQ(List()->header()->sortIndicatorSection(), kId);
  EXPECT_EQ(List()->header()->sortIndicatorOrder(), Qt::AscendingOrder);

  // The ignored click left no trace: the next one starts ascending.
  ClickHeader(kSize);
  EXPECT_EQ(Column(kId),
            (std::vector<QString>{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("1")}));
  EXPECT_TRUE(List()->header()->isSortIndicatorShown());
  EXPECT_EQ(List()->header()->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(WindowTest, TheTexturesTabListsEachTextureOnceSortsByNumberAndShowsItsMeshes) {
  // a names big.dds and gone.dds; b names big.dds spelled otherwise, and small.dds.
  MeshState a = MakeMesh(11, {{LodOf(1000, 2), LodOf(200)}});
  a.geoms[0].lods[0].mats[0].maps = {"tex/big.dds"};
  a.geoms[0].lods[0].mats[1].maps = {"tex/gone.dds"};
  MeshState b = MakeMesh(11, {{LodOf(1000), LodOf(200)}});
  b.geoms[0].lods[0].mats[0].maps = {"TEX\\Big.dds", "tex/small.dds"};
  tree.File("a.staticmesh", WriteMesh(a, MeshKind::Static));
  tree.File("b.staticmesh", WriteMesh(b, MeshKind::Static));
  tree.File("tex/big.dds", testing::DdsFile({.width = 64, .height = 64}, 10000));
  tree.File("tex/small.dds", testing::DdsFile({.width = 4, .height = 4}, 900));
  Scan();

  auto* tabs = Child<QTabBar>("tabLists");
  auto* textures = Child<QTreeView>("lstTextures");
  EXPECT_FALSE(textures->isVisible());
  tabs->setCurrentIndex(1);
  EXPECT_TRUE(textures->isVisible());
  EXPECT_FALSE(List()->isVisible());
  const auto column = [&](TextureColumn c) {
    std::vector<QString> texts;
    for (int r = 0; r < textures->model()->rowCount(); ++r) {
      texts.push_back(textures->model()->index(r, static_cast<int>(c)).data().toString());
    }
    return texts;
  };
  EXPECT_EQ(column(TextureColumn::Texture),
            (std::vector<QString>{QStringLiteral("tex/big.dds"), QStringLiteral("tex/gone.dds"),
                                  QStringLiteral("tex/small.dds")}));
  EXPECT_EQ(column(TextureColumn::Meshes),
            (std::vector<QString>{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("1")}));
  // Length by its number: 900 before 10000, the texture not found first.
  QHeaderView* header = textures->header();
  QTest::mouseClick(
      header->viewport(), Qt::LeftButton, {},
      QPoint(header->sectionViewportPosition(static_cast<int>(TextureColumn::Length)) + 5, header->height() / 2));
  EXPECT_EQ(column(TextureColumn::Length),
            (std::vector<QString>{QString(), QStringLiteral("900"), QStringLiteral("10000")}));
  EXPECT_TRUE(header->isSortIndicatorShown());

  // Show Meshes of big.dds: the meshes' list, with both; then of small.dds, with b alone.
  const auto showMeshes = [&](int row) {
    window->Presenter().TexturePressed(static_cast<size_t>(row));
    Child<QMenu>("mnuTextures")->findChild<QAction*>(QStringLiteral("mnuTexShowMeshes"))->trigger();
  };
  showMeshes(1);
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(tabs->tabText(0), QStringLiteral("Meshes naming small.dds"));
  EXPECT_EQ(Column(kFilename), (std::vector<QString>{Q(tree.Root() + "//b.staticmesh")}));
  // The way back: every mesh again.
  Child<QMenu>("mnuContext")->findChild<QAction*>(QStringLiteral("mnuShowAllMeshes"))->trigger();
  EXPECT_EQ(Column(kFilename).size(), 2u);
  EXPECT_EQ(tabs->tabText(0), QStringLiteral("Meshes"));
  // Copy Path of big.dds gives its full path.
  tabs->setCurrentIndex(1);
  window->Presenter().TexturePressed(2);
  Child<QMenu>("mnuTextures")->findChild<QAction*>(QStringLiteral("mnuTexCopyPath"))->trigger();
  ASSERT_FALSE(desktop.copied.empty());
  EXPECT_EQ(desktop.copied.back(), tree.Root() + "/tex/big.dds");
}

TEST_F(WindowTest, TheTexturesTabStaysWhereItWasScrolledAsTheRunAddsRows) {
  // Each mesh names a texture of its own: the tab gains a row per mesh.
  for (int i = 0; i < 200; ++i) {
    MeshState mesh = MakeMesh(11, {{LodOf(100)}});
    mesh.geoms[0].lods[0].mats[0].maps = {"tex/t" + std::to_string(1000 + i) + ".dds"};
    tree.File("m" + std::to_string(1000 + i) + ".staticmesh", WriteMesh(mesh, MeshKind::Static));
  }
  Child<QTabBar>("tabLists")->setCurrentIndex(1);
  auto* textures = Child<QTreeView>("lstTextures");
  int scrolled = -1;
  AtYield(120, [&] {
    window->Presenter().ShowPendingRows();  // as the window's timer does
    QApplication::processEvents();
    ASSERT_GT(textures->verticalScrollBar()->maximum(), 0)
        << "rows to scroll by then: " << textures->model()->rowCount();
    // The first row pressed, then the list scrolled away from it.
    window->Presenter().TexturePressed(0);
    textures->verticalScrollBar()->setValue(textures->verticalScrollBar()->maximum());
    scrolled = textures->verticalScrollBar()->value();
  });
  Scan();
  ASSERT_EQ(textures->model()->rowCount(), 200);
  ASSERT_GT(scrolled, 0);
  EXPECT_EQ(textures->verticalScrollBar()->value(), scrolled);
}

TEST_F(WindowTest, SortStateCarriesOverAndTheNextRunEndsInIt) {
  tree.File("a.staticmesh", CleanMesh(300));
  tree.File("b.staticmesh", CleanMesh(3));
  tree.File("c.staticmesh", CleanMesh(100));
  Scan();
  ClickHeader(kSize);
  ClickHeader(kSize);
  EXPECT_EQ(Column(kId),
            (std::vector<QString>{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("2")}));

  // During the next run the rows come in scan order; at its end they stand
  // in the remembered order, with its arrow.
  std::vector<QString> duringRun;
  bool arrowDuringRun = true;
  AtYield(4, [&] {
    window->Presenter().ShowPendingRows();
    duringRun = Column(kId);
    arrowDuringRun = List()->header()->isSortIndicatorShown();
  });
  Scan();
  EXPECT_EQ(duringRun, (std::vector<QString>{QStringLiteral("1"), QStringLiteral("2")}));
  EXPECT_FALSE(arrowDuringRun);
  EXPECT_EQ(Column(kId),
            (std::vector<QString>{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("2")}));
  EXPECT_TRUE(List()->header()->isSortIndicatorShown());
  EXPECT_EQ(List()->header()->sortIndicatorSection(), kSize);
  EXPECT_EQ(List()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
  ClickHeader(kSize);  // the sorted column: flips
  EXPECT_EQ(Column(kId),
            (std::vector<QString>{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("1")}));
}

// Rows with one field set, as the tests add them.
ResultRow WithId(int32_t id) {
  ResultRow row;
  row.id = id;
  return row;
}
ResultRow WithError(const char* error) {
  ResultRow row;
  row.error = error;
  return row;
}

// --- Context menu and commands ---------------------------------------------

class ContextMenuTest : public WindowTest {
 protected:
  ContextMenuTest() {
    // Rows arrive with the scanner's "\" separators.
    ResultRow a = WithId(1);
    a.filename = "\\m\\objects\\a.staticmesh";
    ResultRow b = WithId(2);
    b.filename = "\\m\\props\\b.staticmesh";
    window->AddResultRow(a);
    window->AddResultRow(b);
    window->Model().Flush();
  }
  QWidget* Viewport() const { return List()->viewport(); }
  QPoint RowCentre(int row) const { return List()->visualRect(List()->model()->index(row, 1)).center(); }
  QPoint EmptySpace() const { return QPoint(50, Viewport()->height() - 5); }
  QMenu* Menu() const { return Child<QMenu>("mnuContext"); }
  void Trigger(const char* action) { Child<QAction>(action)->trigger(); }
};

TEST_F(ContextMenuTest, NothingHappensBeforeARowWasClicked) {
  QTest::mouseRelease(Viewport(), Qt::RightButton, {}, RowCentre(0));
  EXPECT_FALSE(Menu()->isVisible());
  Trigger("mnuOpenFile");
  Trigger("mnuOpenFolder");
  Trigger("mnuCopyToClipboard");
  QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, EmptySpace());
  EXPECT_TRUE(desktop.opened.empty());
  EXPECT_TRUE(desktop.copied.empty());
}

TEST_F(ContextMenuTest, MenuOpensOnRightReleaseAndActsOnTheRowLastClicked) {
  QTest::mouseClick(Viewport(), Qt::LeftButton, {}, RowCentre(1));
  QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, EmptySpace());
  QTest::mouseRelease(Viewport(), Qt::MiddleButton, {}, EmptySpace());
  EXPECT_FALSE(Menu()->isVisible());

  QTest::mouseRelease(Viewport(), Qt::RightButton, {}, EmptySpace());
  EXPECT_TRUE(Menu()->isVisible());
  Menu()->hide();

  Trigger("mnuCopyToClipboard");
  Trigger("mnuOpenFolder");
  Trigger("mnuOpenFile");
  EXPECT_EQ(desktop.copied, std::vector<std::string>{"/m/props/b.staticmesh"});
  EXPECT_EQ(desktop.opened, (std::vector<std::string>{"/m/props/", "/m/props/b.staticmesh"}));

  // A right click on the other row makes it the one the menu acts on.
  QTest::mouseClick(Viewport(), Qt::RightButton, {}, RowCentre(0));
  EXPECT_TRUE(Menu()->isVisible());
  Menu()->hide();
  Trigger("mnuCopyToClipboard");
  EXPECT_EQ(desktop.copied.back(), "/m/objects/a.staticmesh");

  // A double click anywhere in the list opens SelItem's file.
  desktop.opened.clear();
  QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, EmptySpace());
  EXPECT_EQ(desktop.opened, std::vector<std::string>{"/m/objects/a.staticmesh"});
}

TEST_F(ContextMenuTest, SortingKeepsSelItemOnItsRow) {
  QTest::mouseClick(Viewport(), Qt::LeftButton, {}, RowCentre(0));
  ClickHeader(kId);  // descending: row 1 moves to the bottom
  Trigger("mnuCopyToClipboard");
  EXPECT_EQ(desktop.copied, std::vector<std::string>{"/m/objects/a.staticmesh"});
}

TEST_F(ContextMenuTest, ARowRemovedByANewStartActsAsNone) {
  QTest::mouseClick(Viewport(), Qt::LeftButton, {}, RowCentre(0));
  ASSERT_TRUE(window->PressedRow().has_value());
  // The new run's rows take the old positions, but none of them was clicked.
  tree.File("a.staticmesh", CleanMesh());
  tree.File("b.staticmesh", CleanMesh());
  Scan();
  ASSERT_EQ(List()->model()->rowCount(), 2);

  QTest::mouseRelease(Viewport(), Qt::RightButton, {}, EmptySpace());
  EXPECT_FALSE(Menu()->isVisible());
  Trigger("mnuOpenFile");
  Trigger("mnuOpenFolder");
  Trigger("mnuCopyToClipboard");
  QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, EmptySpace());
  EXPECT_TRUE(desktop.opened.empty());
  EXPECT_TRUE(desktop.copied.empty());
}

// --- Additions: summary, triage, details, settings, keys -------------------

// A tree with one clean mesh, one with a finding and one that cannot be read.
class AdditionsTest : public WindowTest {
 protected:
  void MakeMixedTree() {
    tree.File("a.staticmesh", CleanMesh());
    tree.File("b.staticmesh", MeshWithIssue());
    tree.File("c.staticmesh", BrokenMesh());
  }
  // The summary's full text (the label shows it cut to fit).
  QString Summary() const { return Child<QLabel>("stsSummary")->accessibleName(); }
  // A key as the user types it: shortcuts need the window active.
  void Key(QWidget* to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (!window->isActiveWindow()) {
      window->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), 2000));
    }
    to->setFocus();
    QTest::keyClick(to, static_cast<Qt::Key>(key), modifiers);
  }
  QPoint CellCentre(int row, int column) const {
    return List()->visualRect(List()->model()->index(row, column)).center();
  }
  void ClickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, modifiers, CellCentre(row, kId));
  }
  std::string ReadFile(const std::string& path) const {
    QFile file(Q(path));
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll().toStdString();
  }
};

TEST_F(AdditionsTest, TheSummaryCountsTheRunInItsOwnPartOfTheStatusBar) {
  MakeMixedTree();
  auto* summary = Child<QLabel>("stsSummary");
  EXPECT_EQ(summary->parentWidget(), Child<QStatusBar>("stsMain"));
  EXPECT_EQ(Summary(), QString());  // nothing before the first run

  // c's failure box comes while the scan waits, with the rows before it shown.
  QString duringRun;
  MessageBoxAnswerer boxes;
  boxes.onBox = [&] { duringRun = Summary(); };
  Scan();
  EXPECT_EQ(duringRun, QStringLiteral("2 files so far, 1 with findings, 0 unreadable"));
  EXPECT_EQ(Summary(), QStringLiteral("3 files, 1 with findings, 1 unreadable; TexMem summed over rows: 0 bytes; "
                                      "distinct textures: 0 files, 0 bytes"));
  EXPECT_TRUE(summary->toolTip().startsWith(QStringLiteral("3 files, 1 with findings (polycount 1)")))
      << summary->toolTip().toStdString();
  EXPECT_EQ(Status(), QStringLiteral("Finished..."));  // the designed text stays where it was

  tree.Folder("empty");
  Scan("empty");
  EXPECT_EQ(Summary(), QStringLiteral("No StaticMesh file found"));
}

// The label shows the summary whole where it has the room, at every width:
// its text is measured to the fraction of a pixel, so the label's eliding
// never cuts a text said to fit. Where the room is short the text sheds its
// byte counts first; only the shortest is cut.
TEST_F(AdditionsTest, TheSummaryShowsWholeWhereItFitsAtEveryWidth) {
  auto* label = Child<QLabel>("stsSummary");
  for (const int bytes : {8192, 14336, 34816, 65537, 1048576 + 4096, 123456789}) {
    const QString size = bytes < 1048576 ? QString::number(bytes / 1024.0, 'f', 1) + QStringLiteral(" KiB")
                                         : QString::number(bytes / 1048576.0, 'f', 1) + QStringLiteral(" MiB");
    const QString full = QStringLiteral(
                             "1 file, 0 with findings, 0 unreadable; TexMem summed over rows: %1 (%2 bytes); "
                             "distinct textures: 1 file, %1 (%2 bytes)")
                             .arg(size)
                             .arg(bytes);
    const QString shortest = full.left(full.indexOf(QStringLiteral(" (")));
    for (int width = 700; width <= 1300; width += 20) {
      window->resize(width, 660);
      window->ShowSummary(full.toStdString(), full.toStdString());
      QCoreApplication::processEvents();
      const QString shown = label->text();
      SCOPED_TRACE(width);
      EXPECT_FALSE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
      EXPECT_TRUE(shown == full || shown.startsWith(shortest)) << shown.toStdString();
      EXPECT_LE(QFontMetricsF(label->font()).horizontalAdvance(shown), label->contentsRect().width())
          << shown.toStdString();
    }
  }
}

TEST_F(AdditionsTest, AMissingModPathOrSubPathIsReportedInABoxAndTheStatusBar) {
  tree.File("sub/a.staticmesh", CleanMesh());
  struct Case {
    std::string mod;
    std::string sub;
    std::string why;
  };
  for (const Case& c :
       {Case{tree.Root() + "/nope", "", "Mod Path is not an existing folder: " + tree.Root() + "/nope"},
        Case{tree.Root(), "Sub/nope", "Sub Path not found below the Mod Path: " + tree.Root() + "/Sub/nope/"}}) {
    MessageBoxAnswerer boxes;
    QString statusAtBox;
    boxes.onBox = [&] { statusAtBox = Status(); };
    Child<QLineEdit>("txtModPath")->setText(Q(c.mod));
    Child<QLineEdit>("txtSubPath")->setText(Q(c.sub));
    StartButton()->click();
    ASSERT_EQ(boxes.seen.size(), 1u) << c.why;
    EXPECT_EQ(boxes.seen[0].title, QStringLiteral("Vellmark"));
    EXPECT_EQ(boxes.seen[0].text, Q(c.why));
    EXPECT_EQ(statusAtBox, Q(c.why));  // the box comes once the status says why
    EXPECT_EQ(Status(), Q(c.why));
    EXPECT_EQ(StartButton()->text(), QStringLiteral("Start"));
    EXPECT_EQ(Summary(), QString());
  }
}

TEST_F(AdditionsTest, AStartTakesTheModPathsSettingsFileIntoTheInputs) {
  tree.File("a.staticmesh", MeshWithIssue());
  tree.File("b.bundledmesh", WriteMesh(MakeMesh(11, {{LodOf(400), LodOf(300)}}), MeshKind::Bundled));
  {
    QFile file(Q(tree.Path("vellmark.toml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kinds = [\"bundledmesh\"]\nfast = true\n");
  }
  Scan();
  EXPECT_EQ(Column(kFilename), (std::vector<QString>{Q(tree.Root() + "//b.bundledmesh")}));
  EXPECT_EQ(Child<QComboBox>("cbbType")->currentText(), QStringLiteral("BundledMesh"));
  EXPECT_TRUE(Child<QCheckBox>("chkFastMode")->isChecked());
  EXPECT_EQ(Status(), QStringLiteral("Finished... (settings from vellmark.toml)"));

  // A file with an error is said in a box, and nothing starts.
  {
    QFile file(Q(tree.Path("vellmark.toml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("kinds = [\"bundledmesh\"]\nfast = 1\n");
  }
  MessageBoxAnswerer boxes;
  Scan();
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_EQ(boxes.seen[0].text, Q(tree.Path("vellmark.toml") + ":2: fast: must be true or false, not an integer"));
  EXPECT_EQ(boxes.seen[0].icon, static_cast<int>(QMessageBox::Critical));
  EXPECT_EQ(Column(kFilename), (std::vector<QString>{Q(tree.Root() + "//b.bundledmesh")}));
  EXPECT_EQ(StartButton()->text(), QStringLiteral("Start"));
}

TEST_F(AdditionsTest, ProblemsOnlyShowsRowsWithAFindingOrAFailureAndSortsWhatIsShown) {
  MakeMixedTree();
  tree.File("d.staticmesh", CleanMesh());
  MessageBoxAnswerer boxes;
  Scan();
  ClickRow(0);  // a, clean
  Key(List(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_TRUE(Child<QAction>("mnuProblemsOnly")->isChecked());
  EXPECT_EQ(Column(kId), (std::vector<QString>{QStringLiteral("2"), QStringLiteral("3")}));
  EXPECT_TRUE(Summary().endsWith(QStringLiteral("; problems only: 2 of 4 rows shown (Ctrl+P)")))
      << Summary().toStdString();

  // SelItem is hidden: the menu still opens, its row commands greyed and idle.
  QTest::mouseRelease(List()->viewport(), Qt::RightButton, {}, QPoint(50, List()->viewport()->height() - 5));
  auto* menu = Child<QMenu>("mnuContext");
  EXPECT_TRUE(menu->isVisible());
  EXPECT_FALSE(Child<QAction>("mnuOpenFile")->isEnabled());
  EXPECT_TRUE(Child<QAction>("mnuProblemsOnly")->isEnabled());
  menu->hide();
  window->Presenter().OpenFile();
  EXPECT_TRUE(desktop.opened.empty());

  ClickHeader(kId);  // descending, over the rows shown
  EXPECT_EQ(Column(kId), (std::vector<QString>{QStringLiteral("3"), QStringLiteral("2")}));
  ClickRow(1);
  Child<QAction>("mnuProblemsOnly")->trigger();  // off: every row, still sorted, SelItem kept
  EXPECT_EQ(Column(kId), (std::vector<QString>{QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("2"),
                                                QStringLiteral("1")}));
  EXPECT_EQ(window->SelectedPositions(), std::vector<size_t>{2});
  window->Presenter().CopyToClipboard();
  EXPECT_EQ(desktop.copied, std::vector<std::string>{tree.Root() + "//b.staticmesh"});
}

TEST_F(AdditionsTest, SaveListAsOffersAnHtmlReportOfTheRunsSettingsAndSummary) {
  MakeMixedTree();
  MessageBoxAnswerer boxes;
  Scan();
  TempTree out;
  DialogAnswerer answer([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    if (dialog == nullptr) return false;
    EXPECT_TRUE(dialog->nameFilters().contains(QStringLiteral("HTML report (*.html)")))
        << dialog->nameFilters().join(QStringLiteral("; ")).toStdString();
    dialog->selectNameFilter(QStringLiteral("HTML report (*.html)"));
    dialog->selectFile(Q(out.Path("shared")));
    static_cast<QDialog*>(dialog)->accept();
    return true;
  });
  Key(List(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(answer.answered, 1);
  const std::string page = ReadFile(out.Path("shared.html"));
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page.substr(0, 100);
  EXPECT_NE(page.find("<th>Fast Mode</th><td>off</td>"), std::string::npos);
  EXPECT_NE(page.find("<th>Files</th><td>"), std::string::npos);
  EXPECT_NE(page.find("c.staticmesh"), std::string::npos);
}

TEST_F(AdditionsTest, SaveListAsWritesTheRowsShownOrSelectedInTheChosenFormat) {
  MakeMixedTree();
  MessageBoxAnswerer boxes;
  Scan();
  TempTree out;
  window->SetProblemsOnly(true);
  ASSERT_TRUE(window->SaveListTo(Q(out.Path("list.csv")), ReportFormat::Sarif));  // the name decides
  const std::string csv = ReadFile(out.Path("list.csv"));
  EXPECT_TRUE(csv.starts_with("ID,Filename,Size,TexMem,Error,Ver,u2,ReadFailed,LoadError\n2,")) << csv;
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3);
  EXPECT_TRUE(Status().startsWith(QStringLiteral("Saved 2 rows to "))) << Status().toStdString();

  // Several rows selected: those. Through the dialog, by Ctrl+S.
  window->SetProblemsOnly(false);
  ClickRow(0);
  ClickRow(2, Qt::ControlModifier);
  DialogAnswerer answer([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    if (dialog == nullptr) return false;
    EXPECT_EQ(dialog->objectName(), QStringLiteral("dlgSaveListAs"));
    dialog->selectNameFilter(QStringLiteral("SARIF (*.sarif)"));
    dialog->selectFile(Q(out.Path("picked")));
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as its button does
    return true;
  });
  Key(List(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(answer.answered, 1);
  const std::string sarif = ReadFile(out.Path("picked.sarif"));
  EXPECT_NE(sarif.find("\"version\":\"2.1.0\""), std::string::npos) << sarif.substr(0, 200);
  EXPECT_NE(sarif.find("c.staticmesh"), std::string::npos);
  EXPECT_EQ(sarif.find("b.staticmesh"), std::string::npos);  // not selected

  // A file that cannot be written is told, and nothing is left behind.
  EXPECT_FALSE(window->SaveListTo(Q(out.Path("no/such/folder/list.jsonl")), ReportFormat::Csv));
  ASSERT_EQ(boxes.seen.size(), 2u);  // the scan's failure box, then this one
  EXPECT_TRUE(boxes.seen[1].text.startsWith(QStringLiteral("Could not save the list to:\n"))) << boxes.seen[1].text.toStdString();
  EXPECT_TRUE(boxes.seen[1].text.endsWith(QStringLiteral("\nNo such file or directory"))) << boxes.seen[1].text.toStdString();

  // A write the system refuses half-way (here a file size limit; a full disk
  // alike) gives the system's reason, not "Unknown error".
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = window->SaveListTo(Q(out.Path("limited.csv")), ReportFormat::Csv);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldSignal);
  EXPECT_FALSE(saved) << "a file cut short is no saved list";
  EXPECT_FALSE(std::filesystem::exists(out.Path("limited.csv")));
  EXPECT_FALSE(std::filesystem::exists(out.Path("limited.csv.vellmark-tmp")));
  ASSERT_EQ(boxes.seen.size(), 3u);
  EXPECT_TRUE(boxes.seen[2].text.endsWith(QString::fromUtf8(std::strerror(EFBIG)))) << boxes.seen[2].text.toStdString();
}

TEST_F(AdditionsTest, DetailsByEnterOrADoubleClickOnTheErrorCellAndTheFileElsewhere) {
  MakeMixedTree();
  MessageBoxAnswerer boxes;
  Scan();
  DetailsDialog* details = window->Details();
  EXPECT_FALSE(details->isVisible());

  ClickRow(1);  // b: a finding
  Key(List(), Qt::Key_Return);
  ASSERT_TRUE(details->isVisible());
  // What the row knows shows at once; the trace once the file is read again,
  // while the window's loop turns.
  EXPECT_TRUE(details->Loading());
  EXPECT_TRUE(details->Text().contains(QString::fromUtf8(kTraceLoading)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Presenter().DetailsLoading(); }, 20000));
  EXPECT_FALSE(details->Loading());
  EXPECT_TRUE(details->Text().contains(QStringLiteral("  head start at 0"))) << details->Text().toStdString();
  EXPECT_TRUE(details->Text().contains(QStringLiteral("polycount: GEOM0 LOD1: The last LOD, LOD 1, keeps 300")))
      << details->Text().toStdString();
  // What to change, from the check table, and a Close button.
  EXPECT_TRUE(details->Text().contains(QStringLiteral("What to change:\n  polycount: Reduce the last LOD further")))
      << details->Text().toStdString();
  EXPECT_EQ(details->MarkedLine(), -1);
  auto* close = details->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close);
  ASSERT_NE(close, nullptr);
  // It takes the keyboard focus, also once the events queued behind it are through.
  QCoreApplication::processEvents();
  EXPECT_TRUE(details->findChild<QPlainTextEdit*>(QStringLiteral("txtDetails"))->hasFocus());
  // Wide enough for its first line, the file's path.
  EXPECT_GE(details->width(), details->fontMetrics().horizontalAdvance(Q(tree.Root() + "//b.staticmesh")));
  close->click();
  EXPECT_FALSE(details->isVisible());

  // c: unreadable; a double click on its Error cell gives the details with
  // the line where reading stopped marked, one elsewhere opens the file.
  QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, CellCentre(2, kError));
  QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, CellCentre(2, kError));
  QCoreApplication::processEvents();
  ASSERT_TRUE(details->isVisible());
  EXPECT_TRUE(details->findChild<QPlainTextEdit*>(QStringLiteral("txtDetails"))->hasFocus());
  EXPECT_TRUE(details->Text().contains(QStringLiteral("Load failure:")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Presenter().DetailsLoading(); }, 20000));
  ASSERT_GE(details->MarkedLine(), 0);
  const QString marked = details->Text().split(QLatin1Char('\n'))[details->MarkedLine()];
  EXPECT_TRUE(marked.startsWith(QStringLiteral("> "))) << marked.toStdString();
  EXPECT_TRUE(desktop.opened.empty());
  QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, CellCentre(2, kFilename));
  EXPECT_EQ(desktop.opened, std::vector<std::string>{tree.Root() + "//c.staticmesh"});
}

TEST_F(AdditionsTest, TheFailureBoxsCheckBoxSaysWhetherItWasTicked) {
  MessageBoxAnswerer boxes;
  for (const bool tick : {true, false}) {
    boxes.tickCheckBox = tick;
    EXPECT_EQ(window->ShowBoxWithCheckBox("LoadMesh\nwhy", "Do not show this again during this scan"), tick);
  }
  ASSERT_EQ(boxes.seen.size(), 2u);
  EXPECT_EQ(boxes.seen[0].text, QStringLiteral("LoadMesh\nwhy"));
  EXPECT_EQ(boxes.seen[0].checkBox, QStringLiteral("Do not show this again during this scan"));
  EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
}

TEST_F(AdditionsTest, CutOffCellsShowTheirTextAsATooltip) {
  ResultRow longName = WithId(1);
  longName.filename = "/m/" + std::string(300, 'x') + "/end.staticmesh";
  ResultRow shortName = WithId(2);
  shortName.filename = "/m/a.staticmesh";
  window->AddResultRow(longName);
  window->AddResultRow(shortName);
  window->Model().Flush();
  // The tooltip a hover shows, if any: a mark stands until the cell replaces it.
  auto tipAt = [&](int row, int column) {
    const QString mark = QStringLiteral("-");
    QToolTip::showText(QPoint(0, 0), mark, window.get());
    QHelpEvent help(QEvent::ToolTip, CellCentre(row, column), List()->viewport()->mapToGlobal(CellCentre(row, column)));
    QApplication::sendEvent(List()->viewport(), &help);
    return QToolTip::isVisible() && QToolTip::text() != mark ? QToolTip::text() : QString();
  };
  EXPECT_EQ(tipAt(0, kFilename), Q(longName.filename));
  EXPECT_EQ(tipAt(1, kFilename), QString());  // it fits
  EXPECT_EQ(tipAt(1, kId), QString());
  QToolTip::hideText();
}

TEST_F(AdditionsTest, FilenamesRelativeToTheModRootKeepTheFullPathForCopyAndOpen) {
  tree.File("objects/a.staticmesh", CleanMesh());
  Scan();
  const QAbstractItemModel* model = List()->model();
  EXPECT_EQ(model->index(0, kFilename).data().toString(), Q(tree.Root() + "/objects/a.staticmesh"));
  Child<QAction>("mnuRelativePaths")->trigger();
  EXPECT_EQ(model->index(0, kFilename).data().toString(), QStringLiteral("objects/a.staticmesh"));
  ClickRow(0);
  window->Presenter().CopyToClipboard();
  window->Presenter().OpenFile();
  EXPECT_EQ(desktop.copied, std::vector<std::string>{tree.Root() + "/objects/a.staticmesh"});
  EXPECT_EQ(desktop.opened, std::vector<std::string>{tree.Root() + "/objects/a.staticmesh"});
}

TEST_F(AdditionsTest, TheFilenameColumnTakesTheWidthTheWindowGainsAndWidthsSurviveARun) {
  QHeaderView* header = List()->header();
  const int filename = header->sectionSize(kFilename);
  const int error = header->sectionSize(kError);
  window->resize(997, 660);
  EXPECT_EQ(header->sectionSize(kFilename), filename + 100);
  EXPECT_EQ(header->sectionSize(kError), error);
  window->resize(897, 660);
  EXPECT_EQ(header->sectionSize(kFilename), filename);

  // A width set by hand stays; Filename gives up what it takes.
  header->resizeSection(kError, error + 130);
  header->moveSection(header->visualIndex(kError), 2);
  tree.File("a.staticmesh", CleanMesh());
  Scan();
  EXPECT_EQ(header->sectionSize(kError), error + 130);
  EXPECT_EQ(header->visualIndex(kError), 2);
  int others = 0;
  for (int c = 0; c < kColumnCount; ++c) others += c == kFilename ? 0 : header->sectionSize(c);
  EXPECT_EQ(header->sectionSize(kFilename), List()->viewport()->width() - others);
  EXPECT_LE(header->sectionSize(kFilename), filename - 130);
}

TEST_F(AdditionsTest, VerU2AndErrorTakeTheWidthTheirTextsNeedUpToACap) {
  const std::string longError = "drawcalls: GEOM0 LOD0/polycount: GEOM0 LOD1/mixup: GEOM0 LOD0 MAT1/" + std::string(300, 'x');
  ResultRow row;
  row.id = 1;
  row.filename = "/m/" + std::string(200, 'f') + ".staticmesh";
  row.ver = 11;
  row.u2 = "[-25944,31875]";
  row.error = "drawcalls: GEOM0 LOD0";
  window->AddResultRow(row);
  window->Presenter().ShowPendingRows();
  QHeaderView* header = List()->header();
  const QFontMetrics plain(List()->font());
  QFont boldFont = List()->font();
  boldFont.setBold(true);
  const QFontMetrics bold(boldFont);
  EXPECT_GT(header->sectionSize(kU2), plain.horizontalAdvance(QStringLiteral("[-25944,31875]")));
  EXPECT_GT(header->sectionSize(kError), bold.horizontalAdvance(QStringLiteral("drawcalls: GEOM0 LOD0")));
  EXPECT_GT(header->sectionSize(kVer), header->fontMetrics().horizontalAdvance(QStringLiteral("Ver")));

  // A very long finding is capped; Filename keeps the rest, and the list
  // still needs no horizontal scroll bar.
  row.id = 2;
  row.error = longError;
  window->AddResultRow(row);
  window->Presenter().ShowPendingRows();
  EXPECT_LE(header->sectionSize(kError), List()->viewport()->width() * kErrorShare / 100);
  int sum = 0;
  for (int c = 0; c < kColumnCount; ++c) sum += header->sectionSize(c);
  EXPECT_EQ(sum, List()->viewport()->width());
  EXPECT_FALSE(List()->horizontalScrollBar()->isVisible());
}

TEST_F(AdditionsTest, ErrorSortsByCheckThenByTheNumberInTheText) {
  for (const char* error : {"NaNs (768)", "drawcalls: GEOM0 LOD0", "NaNs (90)", ""}) window->AddResultRow(WithError(error));
  window->Model().Flush();
  ClickHeader(kError);
  EXPECT_EQ(Column(kError), (std::vector<QString>{QString(), QStringLiteral("NaNs (90)"), QStringLiteral("NaNs (768)"),
                                                   QStringLiteral("drawcalls: GEOM0 LOD0")}));
}

TEST_F(AdditionsTest, AnOpenNoProgramTakesIsToldInABox) {
  tree.File("a.staticmesh", CleanMesh());
  Scan();
  ClickRow(0);
  desktop.opens = false;
  MessageBoxAnswerer boxes;
  window->Presenter().OpenFile();
  window->Presenter().OpenFolder();
  ASSERT_EQ(boxes.seen.size(), 2u);
  EXPECT_EQ(boxes.seen[0].title, QStringLiteral("Vellmark"));
  EXPECT_EQ(boxes.seen[0].text, Q("No program could open the file:\n" + tree.Root() + "//a.staticmesh"));
  EXPECT_EQ(boxes.seen[1].text, Q("No program could open the folder:\n" + tree.Root() + "//"));
}

TEST_F(AdditionsTest, KeysStartStopCopyAndChooseTheModPath) {
  tree.File("a.staticmesh", CleanMesh());
  tree.File("b.staticmesh", CleanMesh());
  tree.File("sub/c.staticmesh", CleanMesh());
  // Enter in Mod Path or Sub Path starts.
  Child<QLineEdit>("txtModPath")->setText(Q(tree.Root()));
  Key(Child<QLineEdit>("txtModPath"), Qt::Key_Return);
  EXPECT_EQ(List()->model()->rowCount(), 3);
  Child<QLineEdit>("txtSubPath")->setText(QStringLiteral("sub"));
  Key(Child<QLineEdit>("txtSubPath"), Qt::Key_Enter);
  EXPECT_EQ(List()->model()->rowCount(), 1);
  Child<QLineEdit>("txtSubPath")->clear();
  Key(StartButton(), Qt::Key_Return);  // on the focused Start button, as Space
  EXPECT_EQ(List()->model()->rowCount(), 3);

  // Escape stops a run; Enter in a box during a run does not.
  Child<QLineEdit>("txtSubPath")->setText(QString());
  AtYield(3, [&] {  // before b
    Key(Child<QLineEdit>("txtModPath"), Qt::Key_Return);
    EXPECT_TRUE(window->Run().Running());
    Key(window.get(), Qt::Key_Escape);
  });
  StartButton()->click();
  EXPECT_EQ(Status(), QStringLiteral("Aborted by user..."));
  EXPECT_EQ(List()->model()->rowCount(), 1);
  window->onYield = nullptr;

  // Ctrl+C in the list copies the selected rows' paths.
  StartButton()->click();
  ClickRow(0);
  ClickRow(2, Qt::ShiftModifier);
  Key(List(), Qt::Key_C, Qt::ControlModifier);
  ASSERT_EQ(desktop.copied.size(), 1u);
  EXPECT_EQ(desktop.copied[0], tree.Root() + "//a.staticmesh\n" + tree.Root() + "//b.staticmesh\n" + tree.Root() +
                                   "/sub/c.staticmesh");

  // Ctrl+O and the "..." button choose the Mod Path.
  TempTree other;
  DialogAnswerer answer([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    if (dialog == nullptr) return false;
    EXPECT_EQ(dialog->objectName(), QStringLiteral("dlgModPath"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    dialog->selectFile(Q(other.Root()));
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as its button does
    return true;
  });
  Key(window.get(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(answer.answered, 1);
  EXPECT_EQ(Child<QLineEdit>("txtModPath")->text(), Q(other.Root()));
  Child<QLineEdit>("txtModPath")->clear();
  Child<QToolButton>("cmdModPathBrowse")->click();
  EXPECT_EQ(answer.answered, 2);
  EXPECT_EQ(Child<QLineEdit>("txtModPath")->text(), Q(other.Root()));
}

TEST_F(AdditionsTest, GameRootShowsTheDefaultGreyedUntilTypedAndFillsTheRequest) {
  tree.File("mods/m/a.staticmesh", CleanMesh());
  auto* gameRoot = Child<QLineEdit>("txtGameRoot");
  EXPECT_EQ(Child<QLabel>("labGameRoot")->text(), QStringLiteral("Game Root:"));
  // Nothing typed: the default for the proposed Mod Path, greyed, and it
  // follows the Mod Path.
  EXPECT_EQ(gameRoot->text(), QString());
  EXPECT_EQ(gameRoot->placeholderText(), QStringLiteral("/opt"));
  Child<QLineEdit>("txtModPath")->setText(Q(tree.Path("mods/m")));
  EXPECT_EQ(gameRoot->placeholderText(), Q(tree.Root()));
  Child<QLineEdit>("txtModPath")->clear();
  EXPECT_EQ(gameRoot->placeholderText(), QString());

  // A Start leaves the default to the engine; a typed one is the run's, and
  // Enter in the box starts as in the other paths' boxes.
  Child<QCheckBox>("chkReadArchives")->setChecked(true);
  Child<QLineEdit>("txtModPath")->setText(Q(tree.Path("mods/m")));
  StartButton()->click();
  EXPECT_EQ(window->Run().Request().gameRoot, "");
  EXPECT_TRUE(window->Run().Request().archives);
  QTest::keyClicks(gameRoot, QStringLiteral("/base"));
  Key(gameRoot, Qt::Key_Return);
  EXPECT_EQ(window->Run().Request().gameRoot, "/base");
  EXPECT_EQ(List()->model()->rowCount(), 1);
}

TEST_F(AdditionsTest, AFolderDroppedOnTheWindowBecomesTheModPath) {
  tree.Folder("dropped");
  tree.File("file.staticmesh", CleanMesh());
  auto drop = [&](const std::vector<std::string>& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& p : paths) urls.push_back(QUrl::fromLocalFile(Q(p)));
    data.setUrls(urls);
    const QPoint at = Child<QLineEdit>("txtModPath")->geometry().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &dropped);
    return enter.isAccepted();
  };
  Child<QLineEdit>("txtModPath")->setText(QStringLiteral("before"));
  EXPECT_FALSE(drop({tree.Path("file.staticmesh")}));  // a file is not a Mod Path
  EXPECT_FALSE(drop({tree.Path("dropped"), tree.Root()}));
  EXPECT_EQ(Child<QLineEdit>("txtModPath")->text(), QStringLiteral("before"));
  EXPECT_TRUE(drop({tree.Path("dropped")}));
  EXPECT_EQ(Child<QLineEdit>("txtModPath")->text(), Q(tree.Path("dropped")));
}

// A settings file of the test's own: the user's real settings are never touched.
class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() { TestApp(); }
  std::unique_ptr<MainWindow> Open(const char* programFolder = "/opt/mods/mymod/tools/checker") {
    auto w = std::make_unique<MainWindow>(fs, desktop, programFolder, &settings);
    w->show();
    return w;
  }
  TempTree tree;
  FaultFileSystem fs;
  RecordingDesktop desktop;
  QSettings settings{Q(tree.Path("settings.ini")), QSettings::IniFormat};
};

TEST_F(SettingsTest, InputsPlaceColumnsAndSortAreRememberedBetweenSessions) {
  std::unique_ptr<MainWindow> first = Open();
  EXPECT_EQ(first->findChild<QLineEdit*>(QStringLiteral("txtModPath"))->text(), QStringLiteral("/opt/mods/mymod"));
  first->findChild<QLineEdit*>(QStringLiteral("txtModPath"))->setText(QStringLiteral("/home/me/mods/x"));
  first->findChild<QLineEdit*>(QStringLiteral("txtSubPath"))->setText(QStringLiteral("objects"));
  first->findChild<QComboBox*>(QStringLiteral("cbbType"))->setCurrentIndex(3);
  first->findChild<QCheckBox*>(QStringLiteral("chkFastMode"))->setChecked(true);
  first->findChild<QCheckBox*>(QStringLiteral("chkReadArchives"))->setChecked(true);
  EXPECT_EQ(first->findChild<QLineEdit*>(QStringLiteral("txtGameRoot"))->text(), QString());
  first->findChild<QLineEdit*>(QStringLiteral("txtGameRoot"))->setText(QStringLiteral("/home/me/game"));
  first->setGeometry(40, 50, 1000, 700);
  QHeaderView* header = first->findChild<QTreeView*>(QStringLiteral("lstList"))->header();
  header->resizeSection(kError, 333);
  header->moveSection(header->visualIndex(kError), 1);
  first->HeaderClicked(kSize);
  first->HeaderClicked(kSize);
  first->SetRelativePaths(true);
  const int filenameWidth = header->sectionSize(kFilename);
  ASSERT_TRUE(first->close());
  first.reset();

  std::unique_ptr<MainWindow> second = Open();
  EXPECT_EQ(second->findChild<QLineEdit*>(QStringLiteral("txtModPath"))->text(), QStringLiteral("/home/me/mods/x"));
  EXPECT_EQ(second->findChild<QLineEdit*>(QStringLiteral("txtSubPath"))->text(), QStringLiteral("objects"));
  EXPECT_EQ(second->findChild<QComboBox*>(QStringLiteral("cbbType"))->currentText(), QStringLiteral("All Kinds"));
  EXPECT_TRUE(second->findChild<QCheckBox*>(QStringLiteral("chkFastMode"))->isChecked());
  EXPECT_TRUE(second->findChild<QCheckBox*>(QStringLiteral("chkReadArchives"))->isChecked());
  EXPECT_EQ(second->findChild<QLineEdit*>(QStringLiteral("txtGameRoot"))->text(), QStringLiteral("/home/me/game"));
  EXPECT_EQ(second->geometry(), QRect(40, 50, 1000, 700));
  header = second->findChild<QTreeView*>(QStringLiteral("lstList"))->header();
  EXPECT_EQ(header->sectionSize(kError), 333);
  EXPECT_EQ(header->visualIndex(kError), 1);
  EXPECT_EQ(header->sectionSize(kFilename), filenameWidth);
  EXPECT_EQ(second->Model().List().SortKey(), Column::Size);
  EXPECT_EQ(second->Model().List().Order(), SortOrder::Descending);
  EXPECT_FALSE(second->Model().List().Sorted());
  EXPECT_TRUE(second->findChild<QAction*>(QStringLiteral("mnuRelativePaths"))->isChecked());
  EXPECT_EQ(settings.fileName(), Q(tree.Path("settings.ini")));
}

TEST_F(SettingsTest, AModPathOfAHundredThousandCharactersIsKeptWhole) {
  std::unique_ptr<MainWindow> first = Open();
  const QString longPath = QStringLiteral("/m/") + QString(100000, QLatin1Char('x'));
  first->SetModPath(longPath);
  EXPECT_EQ(first->Inputs().modPath.size(), static_cast<size_t>(longPath.size()));
  ASSERT_TRUE(first->close());
  first.reset();
  std::unique_ptr<MainWindow> second = Open();
  EXPECT_EQ(second->findChild<QLineEdit*>(QStringLiteral("txtModPath"))->text(), longPath);
}

TEST_F(SettingsTest, SettingsThatCannotBeWrittenAreSaidOnceInTheStatusBar) {
  std::filesystem::create_directories(tree.Path("folder-settings.ini"));  // a folder where the file should be
  QSettings blocked{Q(tree.Path("folder-settings.ini")), QSettings::IniFormat};
  auto w = std::make_unique<MainWindow>(fs, desktop, "/opt/mods/mymod/tools/checker", &blocked);
  w->show();
  w->SaveSettings();
  const QString status = w->findChild<QStatusBar*>(QStringLiteral("stsMain"))->currentMessage();
  EXPECT_TRUE(status.startsWith(QStringLiteral("The settings could not be saved, so the inputs will not be remembered: ")))
      << status.toStdString();
  EXPECT_TRUE(status.contains(QStringLiteral("folder-settings.ini"))) << status.toStdString();
  w->findChild<QStatusBar*>(QStringLiteral("stsMain"))->clearMessage();
  w->SaveSettings();
  EXPECT_EQ(w->findChild<QStatusBar*>(QStringLiteral("stsMain"))->currentMessage(), QString()) << "once";
}

TEST_F(SettingsTest, AFirstStartProposesTheHomeFolderOverASystemFolder) {
  std::unique_ptr<MainWindow> w = Open("/usr/bin");
  EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("txtModPath"))->text(), QDir::toNativeSeparators(QDir::homePath()));
  // A remembered place off every screen opens centred instead.
  w->close();
  settings.setValue(QStringLiteral("Window/Geometry"), QStringLiteral("-5000,-5000,900,600"));
  w = Open();
  EXPECT_EQ(w->size(), QSize(897, 660));
  EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(w->geometry().center()));
}

TEST(QtDesktopServicesTest, CopyPutsExactlyTheTextOnTheClipboard) {
  TestApp();
  QtDesktopServices desktop;
  desktop.CopyText("/m/objects/\xC3\xA4 b.staticmesh");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/m/objects/\u00E4 b.staticmesh"));
}

// The desktop's opener runs as a process of its own and the window's loop
// goes on; how it ended is told: every failure to open is the box.
TEST(QtDesktopServicesTest, OpenFolderRunsTheOpenerAndABoxSaysWhenItFails) {
  TestApp();
  struct Case {
    const char* what;
    const char* opener;  // the script's body; nullptr: no opener on the PATH
    std::string reason;  // the box's last line; empty: no box
  };
  const Case cases[] = {
      {"no opener", nullptr, "The desktop's opener \"xdg-open\" is not installed (not found on the PATH)."},
      {"no program for folders", "exit 1", "The desktop's opener \"xdg-open\" ended with exit status 1."},
      {"opened", "exit 0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    tree.Folder("bin");
    if (c.opener != nullptr) {
      std::ofstream(tree.Path("bin/xdg-open"))
          << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$(dirname \"$0\")/args\"\n"
          << c.opener << "\n";
      ASSERT_EQ(chmod(tree.Path("bin/xdg-open").c_str(), 0755), 0);
    }
    QtDesktopServices desktop(tree.Path("bin"));
    FaultFileSystem fs;
    TestWindow window(fs, desktop, "/opt/mods/mymod/tools/checker");
    window.show();
    // A relative path (a mod root typed as one) opens as an absolute one.
    ResultRow row;
    row.id = 1;
    row.filename = "rel\\a.staticmesh";
    window.AddResultRow(row);
    window.Presenter().ShowPendingRows();
    window.Presenter().RowPressed(0);
    MessageBoxAnswerer boxes;
    window.findChild<QAction*>(QStringLiteral("mnuOpenFolder"))->trigger();
    EXPECT_TRUE(window.Presenter().OpenWaiting()) << "answered later, from the window's loop";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.Presenter().OpenWaiting(); }, 5000));
    if (c.reason.empty()) {
      EXPECT_TRUE(boxes.seen.empty());
    } else {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.seen.empty(); }, 1000));
      EXPECT_EQ(boxes.seen[0].title, QStringLiteral("Vellmark"));
      EXPECT_EQ(boxes.seen[0].text, Q("No program could open the folder:\nrel/\n" + c.reason));
    }
    if (c.opener != nullptr) {
      std::ifstream in(tree.Path("bin/args"));
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
                "1\n" + QDir::currentPath().toStdString() + "/rel/\n");
    }
  }
}

}  // namespace
}  // namespace vellmark::testing

#ifdef VELLMARK_WINDOW_EXE
// Without a display the program says so in one line and exits 2, rather
// than letting Qt abort.
TEST(WindowProgram, WithoutADisplayItSaysSoAndExitsWithTwo) {
  const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '") +
                              VELLMARK_WINDOW_EXE + "' 2>&1; echo \"exit $?\"";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  EXPECT_EQ(out,
            "vellmark: the window needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set); vellmark-scan checks "
            "a mod without one\nexit 2\n");
}
#endif
