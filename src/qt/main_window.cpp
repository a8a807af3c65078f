#include "qt/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/native_paths.h"
#include "qt/details_dialog.h"
#include "window/row_details.h"

// The icons are built into this library, which the linker keeps only when
// something names them; the macro works outside any namespace.
static void InitIconResource() { Q_INIT_RESOURCE(vellmark_icons); }

namespace vellmark {
namespace {

QString Text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The window's settings in a QSettings: keys as they are, values as UTF-8 text.
class QtSettingsStore final : public SettingsStore {
 public:
  explicit QtSettingsStore(QSettings& settings) : settings_(settings) {}
  std::optional<std::string> Read(std::string_view key) const override {
    const QString k = Text(key);
    if (!settings_.contains(k)) return std::nullopt;
    return settings_.value(k).toString().toStdString();
  }
  void Write(std::string_view key, std::string_view value) override { settings_.setValue(Text(key), Text(value)); }

 private:
  QSettings& settings_;
};

}  // namespace

MainWindow::MainWindow(const FileSystem& fs, DesktopServices& desktop, std::string_view programFolder,
                       QSettings* settings, QWidget* parent)
    : QWidget(parent),
      presenter_(*this, fs, desktop),
      list_(presenter_.List()),
      model_(new ResultModel(list_, this)),
      settings_(settings) {
  SetLook();
  inputs_.Create(this, Text(ProposedModRoot(programFolder, QDir::toNativeSeparators(QDir::homePath()).toStdString())));
  BuildList();
  BuildStatusBar();
  BuildMenus();
  Connect();
  // Focus moves from the Mod Path to the list, then on to the other inputs.
  setTabOrder(inputs_.ModPath(), lstList_);
  setTabOrder(lstList_, inputs_.Kinds());
  // A folder dropped anywhere on the window becomes the Mod Path.
  setAcceptDrops(true);
  inputs_.ModPath()->setAcceptDrops(false);
  inputs_.SubPath()->setAcceptDrops(false);
  inputs_.GameRoot()->setAcceptDrops(false);
  details_ = new DetailsDialog(this);
  OpenAsDesigned();
}

void MainWindow::SetLook() {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(Text(WindowCaption()));
  // The package's icon; the application takes it too, for the windows it opens.
  ::InitIconResource();
  QIcon icon;
  icon.addFile(QStringLiteral(":/icons/48x48/vellmark.png"));
  icon.addFile(QStringLiteral(":/icons/128x128/vellmark.png"));
  setWindowIcon(icon);
  if (QGuiApplication::windowIcon().isNull()) QGuiApplication::setWindowIcon(icon);
  QFont font(QStringLiteral("Tahoma"));
  font.setStyleHint(QFont::SansSerif);  // the fallback where Tahoma is missing
  font.setPointSizeF(8.25);
  font.setWeight(QFont::Normal);
  setFont(font);
  setAttribute(Qt::WA_WindowPropagation);  // the popup menu and message box use it too
}

void MainWindow::BuildList() {
  lstList_ = new ResultView(model_, this);
  // Row commands on the keys while the list has the focus, so the text
  // boxes keep Ctrl+C and Enter for themselves.
  mnuCopyToClipboard_ = new QAction(QStringLiteral("Copy To Clipboard"), this);
  mnuCopyToClipboard_->setObjectName(QStringLiteral("mnuCopyToClipboard"));
  mnuCopyToClipboard_->setShortcut(QKeySequence::Copy);
  mnuCopyToClipboard_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  lstList_->addAction(mnuCopyToClipboard_);
  mnuShowDetails_ = new QAction(QStringLiteral("Show Details"), this);
  mnuShowDetails_->setObjectName(QStringLiteral("mnuShowDetails"));
  mnuShowDetails_->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  mnuShowDetails_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  lstList_->addAction(mnuShowDetails_);

  // The tabs above the list: the meshes, and one row per texture they name.
  tabLists_ = new QTabBar(this);
  tabLists_->setObjectName(QStringLiteral("tabLists"));
  tabLists_->addTab(QStringLiteral("Meshes"));
  tabLists_->addTab(QStringLiteral("Textures"));
  tabLists_->setDrawBase(false);
  tabLists_->setExpanding(false);
  textureModel_ = new TextureModel(presenter_.Textures(), this);
  lstTextures_ = new TextureView(textureModel_, this);
  lstTextures_->hide();
}

void MainWindow::BuildStatusBar() {
  stsMain_ = new QStatusBar(this);
  stsMain_->setObjectName(QStringLiteral("stsMain"));
  // The designed height, or the toolkit's where it needs more; LayOut docks it.
  stsMain_->resize(kDesignClient.width, std::max(19, stsMain_->sizeHint().height()));
  stsSummary_ = new QLabel(stsMain_);
  stsSummary_->setObjectName(QStringLiteral("stsSummary"));
  stsMain_->addPermanentWidget(stsSummary_);
}

// The context menu (the hidden "Dummy" menu's entries, then the additions),
// and the window's keys.
void MainWindow::BuildMenus() {
  mnuContext_ = new QMenu(QStringLiteral("Dummy"), this);
  mnuContext_->setObjectName(QStringLiteral("mnuContext"));
  mnuOpenFile_ = mnuContext_->addAction(QStringLiteral("Open File"));
  mnuOpenFile_->setObjectName(QStringLiteral("mnuOpenFile"));
  mnuOpenFolder_ = mnuContext_->addAction(QStringLiteral("Open Folder"));
  mnuOpenFolder_->setObjectName(QStringLiteral("mnuOpenFolder"));
  mnuContext_->addAction(mnuCopyToClipboard_);
  mnuContext_->addSeparator();
  mnuContext_->addAction(mnuShowDetails_);
  mnuContext_->addSeparator();
  mnuProblemsOnly_ = mnuContext_->addAction(QStringLiteral("Problems Only"));
  mnuProblemsOnly_->setObjectName(QStringLiteral("mnuProblemsOnly"));
  mnuProblemsOnly_->setCheckable(true);
  mnuProblemsOnly_->setShortcut(QKeySequence(Text(kProblemsOnlyShortcut)));
  addAction(mnuProblemsOnly_);
  mnuRelativePaths_ = mnuContext_->addAction(QStringLiteral("Paths Relative To Mod Path"));
  mnuRelativePaths_->setObjectName(QStringLiteral("mnuRelativePaths"));
  mnuRelativePaths_->setCheckable(true);
  mnuSaveListAs_ = mnuContext_->addAction(QStringLiteral("Save List As..."));
  mnuSaveListAs_->setObjectName(QStringLiteral("mnuSaveListAs"));
  mnuSaveListAs_->setShortcut(QKeySequence::Save);
  addAction(mnuSaveListAs_);
  mnuShowAllMeshes_ = mnuContext_->addAction(QStringLiteral("Show All Meshes"));
  mnuShowAllMeshes_->setObjectName(QStringLiteral("mnuShowAllMeshes"));

  // The textures' own menu.
  mnuTextures_ = new QMenu(QStringLiteral("Textures"), this);
  mnuTextures_->setObjectName(QStringLiteral("mnuTextures"));
  mnuTexOpenFile_ = mnuTextures_->addAction(QStringLiteral("Open File"));
  mnuTexOpenFile_->setObjectName(QStringLiteral("mnuTexOpenFile"));
  mnuTexOpenFolder_ = mnuTextures_->addAction(QStringLiteral("Open Folder"));
  mnuTexOpenFolder_->setObjectName(QStringLiteral("mnuTexOpenFolder"));
  mnuTexCopyPath_ = mnuTextures_->addAction(QStringLiteral("Copy Path"));
  mnuTexCopyPath_->setObjectName(QStringLiteral("mnuTexCopyPath"));
  mnuTextures_->addSeparator();
  mnuTexShowMeshes_ = mnuTextures_->addAction(QStringLiteral("Show Meshes"));
  mnuTexShowMeshes_->setObjectName(QStringLiteral("mnuTexShowMeshes"));
  mnuTexShowDetails_ = mnuTextures_->addAction(QStringLiteral("Show Details"));
  mnuTexShowDetails_->setObjectName(QStringLiteral("mnuTexShowDetails"));

  actChooseModPath_ = new QAction(QStringLiteral("Choose Mod Path"), this);
  actChooseModPath_->setObjectName(QStringLiteral("actChooseModPath"));
  actChooseModPath_->setShortcut(QKeySequence::Open);
  addAction(actChooseModPath_);
  actStop_ = new QAction(QStringLiteral("Stop"), this);
  actStop_->setObjectName(QStringLiteral("actStop"));
  actStop_->setShortcut(QKeySequence(Qt::Key_Escape));
  addAction(actStop_);
}

void MainWindow::Connect() {
  drainTimer_.setInterval(static_cast<int>(RunController::kDrainEvery.count()));
  connect(&drainTimer_, &QTimer::timeout, this, [this] { presenter_.Drain(); });
  connect(inputs_.Start(), &QPushButton::clicked, this, &MainWindow::StartClicked);
  connect(inputs_.Browse(), &QToolButton::clicked, this, &MainWindow::ChooseModPath);
  connect(inputs_.ModPath(), &QLineEdit::returnPressed, this, [this] { presenter_.Enter(EnterTarget::ModPath); });
  connect(inputs_.SubPath(), &QLineEdit::returnPressed, this, [this] { presenter_.Enter(EnterTarget::SubPath); });
  connect(inputs_.GameRoot(), &QLineEdit::returnPressed, this, [this] { presenter_.Enter(EnterTarget::GameRoot); });

  connect(lstList_->header(), &QHeaderView::sectionClicked, this, &MainWindow::HeaderClicked);
  // Any button pressed on a row makes it the pressed row, so a right click
  // on a row opens the menu for that row.
  connect(lstList_, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
    if (index.isValid()) presenter_.RowPressed(static_cast<size_t>(index.row()));
  });
  // A row made current from the keyboard is the row the commands act on,
  // as one clicked is; one the view makes current by itself is not.
  connect(lstList_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (lstList_->InKeyPress() && current.isValid()) presenter_.RowPressed(static_cast<size_t>(current.row()));
          });
  lstList_->viewport()->installEventFilter(this);

  connect(tabLists_, &QTabBar::currentChanged, this, [this](int tab) { ShowTab(tab); });
  connect(lstTextures_->header(), &QHeaderView::sectionClicked, this, &MainWindow::TextureHeaderClicked);
  connect(lstTextures_, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
    if (index.isValid()) presenter_.TexturePressed(static_cast<size_t>(index.row()));
  });
  connect(lstTextures_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) presenter_.TexturePressed(static_cast<size_t>(current.row()));
          });
  lstTextures_->viewport()->installEventFilter(this);
  connect(mnuTexOpenFile_, &QAction::triggered, this, [this] { presenter_.OpenTextureFile(); });
  connect(mnuTexOpenFolder_, &QAction::triggered, this, [this] { presenter_.OpenTextureFolder(); });
  connect(mnuTexCopyPath_, &QAction::triggered, this, [this] { presenter_.CopyTexturePath(); });
  connect(mnuTexShowMeshes_, &QAction::triggered, this, [this] { presenter_.ShowTextureMeshes(); });
  connect(mnuTexShowDetails_, &QAction::triggered, this, [this] { presenter_.ShowTextureDetails(); });
  connect(mnuShowAllMeshes_, &QAction::triggered, this, [this] { presenter_.ShowAllMeshes(); });
  connect(mnuTextures_, &QMenu::aboutToShow, this, [this] {
    const TextureMenuState state = presenter_.TextureContextMenu();
    mnuTexOpenFile_->setEnabled(state.found);
    mnuTexOpenFolder_->setEnabled(state.found);
  });

  connect(mnuOpenFile_, &QAction::triggered, this, [this] { presenter_.OpenFile(); });
  connect(mnuOpenFolder_, &QAction::triggered, this, [this] { presenter_.OpenFolder(); });
  connect(mnuCopyToClipboard_, &QAction::triggered, this, [this] { presenter_.CopyToClipboard(); });
  connect(mnuShowDetails_, &QAction::triggered, this, [this] { presenter_.ShowDetails(); });
  connect(mnuProblemsOnly_, &QAction::triggered, this, &MainWindow::SetProblemsOnly);
  connect(mnuRelativePaths_, &QAction::triggered, this, &MainWindow::SetRelativePaths);
  connect(mnuSaveListAs_, &QAction::triggered, this, &MainWindow::SaveListAs);
  connect(actChooseModPath_, &QAction::triggered, this, &MainWindow::ChooseModPath);
  connect(actStop_, &QAction::triggered, this, [this] { presenter_.Escape(); });
  // Row commands act on nothing while the pressed row is hidden ("Problems
  // Only"); the menu says so by greying them.
  connect(mnuContext_, &QMenu::aboutToShow, this, [this] {
    const ContextMenuState state = presenter_.ContextMenu();
    const bool row = state.rowCommands;
    for (QAction* a : {mnuOpenFile_, mnuOpenFolder_, mnuCopyToClipboard_, mnuShowDetails_}) a->setEnabled(row);
    mnuShowAllMeshes_->setEnabled(state.showsOnly);
  });
  connect(mnuContext_, &QMenu::aboutToHide, this, [this] {
    for (QAction* a : {mnuOpenFile_, mnuOpenFolder_, mnuCopyToClipboard_, mnuShowDetails_}) a->setEnabled(true);
  });
}

// The designed size, centred on the primary screen, unless the settings
// remember another place; the focus on Start.
void MainWindow::OpenAsDesigned() {
  inputRow_ = inputs_.Place();
  resize(kDesignClient.width, kDesignClient.height);
  KeepMinimumOuterSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(kDesignClient.width / 2, kDesignClient.height / 2));
  }
  if (settings_ != nullptr) ApplySettings(ReadWindowSettings(QtSettingsStore(*settings_)));
  inputs_.Start()->setFocus();
  LayOut();
}

MainWindow::~MainWindow() {
  // The list and its model go before list_, which the model reads; QWidget
  // would delete its children only after the members are gone. The filter
  // goes first: the list's viewport sends events while it is destroyed.
  lstList_->viewport()->removeEventFilter(this);
  lstTextures_->viewport()->removeEventFilter(this);
  delete lstList_;
  delete model_;
  delete lstTextures_;
  delete textureModel_;
}

// --- WindowView ---------------------------------------------------------------

void MainWindow::ShowAllRows() {
  model_->Reset();
  lstList_->FitColumns();
  // The header shows the list's own sort state.
  QHeaderView* header = lstList_->header();
  header->setSortIndicator(static_cast<int>(list_.SortKey()),
                           list_.Order() == SortOrder::Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  header->setSortIndicatorShown(list_.Sorted());
  tabLists_->setTabText(0, Text(MeshesTabText(list_)));
  ReselectPressedRow();
}

void MainWindow::ShowNewRows() {
  model_->Flush();
  lstList_->FitColumns();
}

bool MainWindow::ShowBoxWithCheckBox(std::string_view text, std::string_view checkBoxText) {
  QMessageBox box(QMessageBox::Critical, Text(kAppTitle), Text(text), QMessageBox::Ok, this);
  auto* check = new QCheckBox(Text(checkBoxText), &box);
  check->setObjectName(QStringLiteral("chkMuteLoadErrors"));
  box.setCheckBox(check);
  box.exec();
  return check->isChecked();
}

void MainWindow::ShowBox(std::string_view text, BoxIcon icon) {
  QMessageBox box(icon == BoxIcon::Error ? QMessageBox::Critical : QMessageBox::Warning, Text(kAppTitle), Text(text),
                  QMessageBox::Ok, this);
  box.exec();
}

void MainWindow::ShowTextureRows() {
  // The rows are shown afresh as a run adds textures: where the list was
  // scrolled to stays, as in the meshes' list, rather than going back to
  // the top at each refresh.
  const QPoint scrolled = lstTextures_->Scrolled();
  textureModel_->Reset();
  lstTextures_->ShowSortState();
  if (lstTextures_->isVisible()) lstTextures_->FitColumns();
  const std::optional<size_t> pressed = presenter_.Textures().PressedPosition();
  if (pressed && static_cast<int>(*pressed) < textureModel_->rowCount()) {
    const QModelIndex index = textureModel_->index(static_cast<int>(*pressed), 0);
    lstTextures_->selectionModel()->setCurrentIndex(index,
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  lstTextures_->ScrollTo(scrolled);
}

void MainWindow::ShowMeshesTab() { tabLists_->setCurrentIndex(0); }

void MainWindow::ShowTab(int tab) {
  if (tabLists_->currentIndex() != tab) {
    tabLists_->setCurrentIndex(tab);  // comes back here through currentChanged
    return;
  }
  lstList_->setVisible(tab == 0);
  lstTextures_->setVisible(tab == 1);
  if (tab == 1) lstTextures_->FitColumns();
  else lstList_->FitColumns();
}

void MainWindow::TextureHeaderClicked(int column) {
  presenter_.TextureHeaderClicked(column);
  lstTextures_->ShowSortState();  // the header turns its own indicator on every click
}

void MainWindow::StartDraining() { drainTimer_.start(); }
void MainWindow::StopDraining() { drainTimer_.stop(); }
void MainWindow::RunEnded() { emit runEnded(); }

void MainWindow::ClearRows() { presenter_.ClearRows(); }
void MainWindow::AddResultRow(const ResultRow& row) { presenter_.AddResultRow(row); }

void MainWindow::SetButtonCaption(std::string_view caption) { inputs_.Start()->setText(Text(caption)); }

void MainWindow::SetWaitCursor(bool wait) {
  if (wait) setCursor(Qt::WaitCursor);
  else unsetCursor();
}

void MainWindow::SetStatusText(std::string_view text) {
  stsMain_->showMessage(Text(text));
  FitSummary();
}

void MainWindow::ShowNotice(std::string_view text) {
  const QString shown = Text(text);
  stsMain_->showMessage(shown);
  FitSummary();  // the notice takes its room as the status text does
  QTimer::singleShot(static_cast<int>(WindowPresenter::kNoticeShown.count()), this, [this, shown] {
    if (stsMain_->currentMessage() == shown) SetStatusText(presenter_.StatusText());
  });
}

WindowInputs MainWindow::Inputs() { return inputs_.Inputs(); }

void MainWindow::ShowInputs(const WindowInputs& inputs) {
  WindowSettings settings;
  SetInputs(settings, inputs);
  inputs_.Apply(settings);
}

void MainWindow::CloseWindow() { close(); }

// --- Commands ---------------------------------------------------------------

void MainWindow::StartClicked() { presenter_.StartClicked(); }

void MainWindow::HeaderClicked(int column) {
  lstList_->setUpdatesEnabled(false);
  model_->Reorder([&] { presenter_.HeaderClicked(column); });
  lstList_->setUpdatesEnabled(true);
  // The header turns its own indicator on every click; show the list's state.
  QHeaderView* header = lstList_->header();
  header->setSortIndicator(static_cast<int>(list_.SortKey()),
                           list_.Order() == SortOrder::Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  header->setSortIndicatorShown(list_.Sorted());
}

void MainWindow::ShowDetails(const RowDetails& details) { details_->Show(details); }
void MainWindow::UpdateDetails(const RowDetails& details) { details_->Update(details); }

std::vector<size_t> MainWindow::SelectedPositions() const {
  std::vector<size_t> positions;
  for (const QModelIndex& index : lstList_->selectionModel()->selectedRows()) {
    positions.push_back(static_cast<size_t>(index.row()));
  }
  std::sort(positions.begin(), positions.end());
  return positions;
}

void MainWindow::SetProblemsOnly(bool on) {
  mnuProblemsOnly_->setChecked(on);
  presenter_.SetProblemsOnly(on);
}

void MainWindow::SetRelativePaths(bool on) {
  mnuRelativePaths_->setChecked(on);
  if (presenter_.SetRelativePaths(on)) model_->ColumnChanged(Column::Filename);
}

void MainWindow::ReselectPressedRow() {
  const std::optional<RowHandle> sel = list_.PressedRow();
  const std::optional<size_t> position = sel ? list_.PositionOf(*sel) : std::nullopt;
  if (!position || static_cast<int>(*position) >= model_->rowCount()) return;
  const QModelIndex index = model_->index(static_cast<int>(*position), 0);
  lstList_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  lstList_->scrollTo(index);
}

void MainWindow::SaveListAs() {
  presenter_.ShowPendingRows();
  QFileDialog dialog(this, QStringLiteral("Save List As"));
  dialog.setObjectName(QStringLiteral("dlgSaveListAs"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  QStringList filters;
  for (const SaveFormat& f : kSaveFormats) {
    filters << Text(f.name) + QStringLiteral(" (*.") + Text(f.extension) + QStringLiteral(")");
  }
  dialog.setNameFilters(filters);
  // Another format chosen: a name with one of the formats' extensions takes
  // the new one's.
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
    const qsizetype i = filters.indexOf(filter);
    if (i < 0 || dialog.selectedFiles().size() != 1) return;
    const QString name = QFileInfo(dialog.selectedFiles().front()).fileName();
    const ReportFormat format = kSaveFormats[static_cast<size_t>(i)].format;
    for (const SaveFormat& f : kSaveFormats) {
      const QString extension = QStringLiteral(".") + Text(f.extension);
      if (f.format != format && name.endsWith(extension, Qt::CaseInsensitive)) {
        dialog.selectFile(Text(WithSaveExtension(name.chopped(extension.size()).toStdString(), format)));
        break;
      }
    }
  });
  dialog.setDirectory(presenter_.SaveFolder().empty() ? QDir::homePath() : Text(presenter_.SaveFolder()));
  dialog.selectFile(Text(presenter_.DefaultSaveName()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const qsizetype chosen = std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter()));
  const ReportFormat format = kSaveFormats[static_cast<size_t>(chosen)].format;
  // A name without one of the formats' extensions gets the chosen one's;
  // the dialog asked about replacing the name as typed, so ask again for
  // the name it becomes.
  const QString typed = dialog.selectedFiles().front();
  const QString path = Text(WithSaveExtension(typed.toStdString(), format));
  if (path != typed && QFileInfo::exists(path)) {
    QMessageBox ask(QMessageBox::Warning, Text(kAppTitle),
                    QDir::toNativeSeparators(path) + QStringLiteral(" already exists.\nDo you want to replace it?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.setDefaultButton(QMessageBox::No);
    if (ask.exec() != QMessageBox::Yes) return;
  }
  SaveListTo(path, format);
}

bool MainWindow::SaveListTo(const QString& path, ReportFormat chosen) {
  const WindowPresenter::SaveText save = presenter_.TextToSave(path.toStdString(), chosen);
  const std::string native = QDir::toNativeSeparators(path).toStdString();
  // Written whole or not at all, every step checked: QSaveFile commits a
  // file cut short when the system refuses a write half-way, and words the
  // failures it does see as "Unknown error".
  const std::optional<std::string> failure = SaveWholeFile(path.toStdString(), save.text);
  return presenter_.SaveEnded(native, save.rows, failure);
}

void MainWindow::ChooseModPath() {
  QFileDialog dialog(this, QStringLiteral("Mod Path"), inputs_.ModPath()->text());
  dialog.setObjectName(QStringLiteral("dlgModPath"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  inputs_.ModPath()->setText(QDir::toNativeSeparators(dialog.selectedFiles().front()));
}

void MainWindow::SetModPath(const QString& path) { inputs_.ModPath()->setText(path); }

void MainWindow::ShowSummary(std::string_view text, std::string_view toolTip) {
  // The full text is the label's accessible name; it shows cut to fit.
  stsSummary_->setAccessibleName(Text(text));
  stsSummary_->setToolTip(Text(toolTip));
  FitSummary();
}

void MainWindow::FitSummary() {
  // The summary takes what the designed status text leaves, and at least
  // part of the bar. Texts are measured to the next whole pixel: a width
  // rounded down would have the eliding below cut a text said to fit.
  const QString summary = stsSummary_->accessibleName();
  const QFontMetricsF metrics(stsSummary_->font());
  const auto needs = [&metrics](const QString& text) {
    return static_cast<int>(std::ceil(metrics.horizontalAdvance(text)));
  };
  const int room = lstList_->Columns().SummaryWidth(
      width(),
      static_cast<int>(std::ceil(QFontMetricsF(stsMain_->font()).horizontalAdvance(stsMain_->currentMessage()))),
      needs(summary));
  const auto measure = [&needs](std::string_view text) { return needs(Text(text)); };
  const QString fit = Text(FitSummaryText(summary.toStdString(), room, measure));
  // A text that fits is shown whole: elidedText cuts one that is exactly as
  // wide as the room, which the room is when the bar has space to spare.
  stsSummary_->setText(metrics.horizontalAdvance(fit) <= room ? fit : metrics.elidedText(fit, Qt::ElideRight, room));
}

void MainWindow::ApplySettings(const WindowSettings& s) {
  inputs_.Apply(s);
  lstList_->Columns().Remembered(s.columnWidths);
  lstList_->SetColumnOrder(s.columnOrder);
  presenter_.ApplyListSettings(s);
  mnuRelativePaths_->setChecked(s.relativePaths);
  if (s.geometry) {
    std::vector<WindowRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
      const QRect a = screen->availableGeometry();
      screens.push_back({a.x(), a.y(), a.width(), a.height()});
    }
    if (const std::optional<WindowRect> place = PlaceOnScreens(*s.geometry, screens)) {
      setGeometry(place->x, place->y, std::max(place->width, minimumWidth()), std::max(place->height, minimumHeight()));
    }
  }
  if (s.maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

WindowSettings MainWindow::CurrentSettings() const {
  WindowSettings s;
  inputs_.SaveTo(s);
  s.maximized = isMaximized();
  const QRect place = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
  if (place.isValid()) s.geometry = WindowRect{place.x(), place.y(), place.width(), place.height()};
  s.columnWidths = lstList_->Columns().ToRemember();
  s.columnOrder = lstList_->ColumnOrder();
  presenter_.ListSettingsTo(s);
  return s;
}

void MainWindow::SaveSettings() {
  if (settings_ == nullptr) return;  // remembers nothing
  QtSettingsStore store(*settings_);
  WriteWindowSettings(store, CurrentSettings());
  errno = 0;
  settings_->sync();
  const int code = errno;
  if (settings_->status() == QSettings::NoError) return presenter_.SettingsWritten(std::nullopt);
  presenter_.SettingsWritten(QDir::toNativeSeparators(settings_->fileName()).toStdString() + ": " +
                             (code != 0 ? std::strerror(code) : "it cannot be written"));
}

QString MainWindow::DroppedFolder(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return {};
  const QUrl url = data->urls().front();
  if (!url.isLocalFile()) return {};
  const QFileInfo info(url.toLocalFile());
  if (!info.isDir()) return {};
  return QDir::toNativeSeparators(info.absoluteFilePath());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFolder(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QString folder = DroppedFolder(event->mimeData());
  if (folder.isEmpty()) return;
  inputs_.ModPath()->setText(folder);
  event->acceptProposedAction();
}

// --- Window events ----------------------------------------------------------

void MainWindow::LayOut() {
  inputRow_ = inputs_.Place(width());
  const int statusHeight = stsMain_->height();
  stsMain_->setGeometry(0, height() - statusHeight, width(), statusHeight);
  const ControlPlace list = lstList_->Columns().PlaceList(width(), height(), statusHeight);
  // The tabs take the top of the list's place.
  const int tabs = tabLists_->sizeHint().height();
  tabLists_->setGeometry(list.left, list.top, list.width, tabs);
  lstList_->setGeometry(list.left, list.top + tabs, list.width, std::max(0, list.height - tabs));
  lstTextures_->setGeometry(lstList_->geometry());
  FitSummary();
  lstList_->FitColumns();
  if (lstTextures_->isVisible()) lstTextures_->FitColumns();
}

void MainWindow::KeepMinimumOuterSize() {
  // Qt's minimum applies to the client area; the frame and caption make up
  // the rest of the outer size. Before the frame is known the whole minimum
  // goes to the client area, which errs on the large side.
  const QSize frame = frameGeometry().size() - geometry().size();
  const WindowExtent outer = MinimumOuterSize(inputRow_, 96, frame.width());
  const QSize minimum(std::max(0, outer.width - frame.width()), std::max(0, outer.height - frame.height()));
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
  if (presenter_.CloseRequested()) {
    details_->close();
    event->accept();
  } else {
    event->ignore();
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  const bool mouseEvent = event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick;
  if (watched == lstTextures_->viewport() && mouseEvent) {
    // Taken as a mouse event only once its type says it is one.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::RightButton &&
        presenter_.TextureContextMenu().opens) {
      mnuTextures_->popup(mouse->globalPosition().toPoint());
    } else if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
      const QModelIndex at = lstTextures_->indexAt(mouse->position().toPoint());
      if (at.isValid()) {
        // As in the meshes' list, the file; a texture not found has its details.
        presenter_.TexturePressed(static_cast<size_t>(at.row()));
        if (presenter_.TextureContextMenu().found) presenter_.OpenTextureFile();
        else presenter_.ShowTextureDetails();
      }
    }
  }
  if (watched == lstList_->viewport()) {
    if (event->type() == QEvent::MouseButtonRelease) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // Wherever the button is released, the menu acts on the pressed row. popup()
      // does not wait, so a running scan goes on while the menu is open.
      // It also opens while "Problems Only" hides the pressed row, so the toggle
      // stays in reach.
      if (mouse->button() == Qt::RightButton && presenter_.ContextMenu().opens) {
        mnuContext_->popup(mouse->globalPosition().toPoint());
      }
    } else if (event->type() == QEvent::MouseButtonDblClick) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        const QModelIndex at = lstList_->indexAt(mouse->position().toPoint());
        presenter_.DoubleClicked(at.isValid() ? std::optional(static_cast<size_t>(at.row())) : std::nullopt,
                                 at.column());
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vellmark
