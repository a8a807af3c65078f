/*
 * Builds the input widgets above the list, positions them and carries their values to and from the
 * run inputs and the saved settings. Create has to run first, since the other methods use the
 * widgets it makes. Place measures each text, lets LayOutInputRow compute the row and then applies
 * the geometry, centring the check boxes itself. Inputs is the one reader of the controls: SaveTo
 * passes its result on to the settings, and Apply writes settings back into the widgets. The
 * widgets hold the state; nothing is cached beside them.
 */
#include "qt/input_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <limits>

#include "window/run_controller.h"

namespace vellmark {
namespace {

// The length is passed along because a string_view need not end in a NUL.
QString Text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

// The widgets are children of parent, which deletes them; this object only keeps pointers to them.
void InputControls::Create(QWidget* parent, const QString& proposedModPath) {
  start_ = new QPushButton(Text(RunController::kStart), parent);
  start_->setObjectName(QStringLiteral("cmdStart"));
  start_->setAutoDefault(true);  // Enter on the focused button presses it, as Space does

  modPath_ = new QLineEdit(parent);
  modPath_->setObjectName(QStringLiteral("txtModPath"));

  // Place relies on this order: labels_[0] is the Mod Path's, [1] the Sub Path's and [2] the Mesh
  // Type's. All three share one object name, so a lookup by name cannot tell them apart.
  const std::array<const char*, 3> labelTexts = {"Mod Path:", "Sub Path:", "Mesh Type:"};
  for (size_t i = 0; i < labels_.size(); ++i) {
    labels_[i] = new QLabel(Text(labelTexts[i]), parent);
    labels_[i]->setObjectName(QStringLiteral("labModPath"));  // one control array
  }

  kinds_ = new QComboBox(parent);
  kinds_->setObjectName(QStringLiteral("cbbType"));
  kinds_->setEditable(false);
  // An entry's position in the list is its meaning: Inputs passes the current index to
  // KindsOfMeshType and Apply sets it from MeshTypeOf. Sorting the list or inserting an item would
  // select the wrong kinds.
  for (int entry = 0; entry < kMeshTypeCount; ++entry) kinds_->addItem(Text(MeshTypeEntry(entry)));
  kinds_->setCurrentIndex(0);
  // The list of kinds fits its longest entry, whatever the entries are.
  kinds_->setSizeAdjustPolicy(QComboBox::AdjustToContents);

  subPath_ = new QLineEdit(parent);
  subPath_->setObjectName(QStringLiteral("txtSubPath"));
  // Paths are kept whole, however long: a line edit cuts its text at 32,767
  // characters by default.
  for (QLineEdit* edit : {modPath_, subPath_}) edit->setMaxLength(std::numeric_limits<int>::max());
  // Set after the limit was raised, or a long proposal would be cut.
  modPath_->setText(proposedModPath);

  fastMode_ = new QCheckBox(QStringLiteral("Fast Mode"), parent);
  fastMode_->setObjectName(QStringLiteral("chkFastMode"));

  browse_ = new QToolButton(parent);
  browse_->setObjectName(QStringLiteral("cmdModPathBrowse"));
  browse_->setText(QStringLiteral("..."));
  browse_->setToolTip(QStringLiteral("Choose the Mod Path (Ctrl+O)"));

  // Entries of .zip archives listed like files of folders.
  readArchives_ = new QCheckBox(QStringLiteral("Read Archives"), parent);
  readArchives_->setObjectName(QStringLiteral("chkReadArchives"));
  readArchives_->setToolTip(
      QStringLiteral("Enter .zip archives like folders, and find textures through the "
                     "archives ClientArchives.con and ServerArchives.con mount"));

  checkTemplates_ = new QCheckBox(QStringLiteral("Check Templates"), parent);
  checkTemplates_->setObjectName(QStringLiteral("chkCheckTemplates"));
  checkTemplates_->setToolTip(
      QStringLiteral("Read the object templates (the .con files below Objects) and check that every mesh, "
                     "collision mesh and LOD they name is there, and that no mesh ships unused"));

  gameRootLabel_ = new QLabel(QStringLiteral("Game Root:"), parent);
  gameRootLabel_->setObjectName(QStringLiteral("labGameRoot"));
  gameRoot_ = new QLineEdit(parent);
  gameRoot_->setObjectName(QStringLiteral("txtGameRoot"));
  gameRoot_->setMaxLength(std::numeric_limits<int>::max());
  gameRoot_->setToolTip(
      QStringLiteral("With Read Archives: the game's folder, where the archives the mount lists name are looked "
                     "for after the Mod Path. Left empty, the folder two levels above the Mod Path"));
  gameRootLabel_->setBuddy(gameRoot_);
  // The proposal follows the Mod Path as it is typed.
  QObject::connect(modPath_, &QLineEdit::textChanged, gameRoot_, [this](const QString& modPath) {
    // A placeholder is not part of text(), so Inputs still reports an empty game root until the
    // user types one.
    gameRoot_->setPlaceholderText(Text(ProposedGameRoot(modPath.toStdString())));
  });
  // The Mod Path got its text before the connection was made, so the first proposal is set by
  // hand.
  gameRoot_->setPlaceholderText(Text(ProposedGameRoot(proposedModPath.toStdString())));

  // Each call puts its second widget right after its first, so the calls form a chain and their
  // order matters. A new control has to be linked between its two neighbours.
  QWidget::setTabOrder(start_, modPath_);
  QWidget::setTabOrder(modPath_, kinds_);
  QWidget::setTabOrder(kinds_, subPath_);
  QWidget::setTabOrder(subPath_, fastMode_);
  QWidget::setTabOrder(fastMode_, browse_);
  QWidget::setTabOrder(browse_, checkTemplates_);
  QWidget::setTabOrder(checkTemplates_, readArchives_);
  QWidget::setTabOrder(readArchives_, gameRoot_);
}

InputRow InputControls::Place(int clientWidth) {
  // Widths come from the size hints, which follow the font and the text, so Place has to be called
  // again when either changes.
  const auto need = [](QWidget* w) { return w->sizeHint().width(); };
  const InputRow row = LayOutInputRow({.modLabel = need(labels_[0]),
                                       .subLabel = need(labels_[1]),
                                       .typeLabel = need(labels_[2]),
                                       .typeList = need(kinds_),
                                       .fastMode = need(fastMode_),
                                       .readArchives = need(readArchives_),
                                       .gameRootLabel = need(gameRootLabel_),
                                       .checkTemplates = need(checkTemplates_)},
                                      clientWidth);
  // Labels and check boxes as high as their texts need, at least as designed.
  const auto place = [](QWidget* w, const ControlPlace& p, bool fitHeight = false) {
    // With fitHeight the control grows downwards from its designed top; it never gets lower than
    // designed.
    w->setGeometry(p.left, p.top, p.width, fitHeight ? std::max(p.height, w->sizeHint().height()) : p.height);
  };
  place(start_, row.start);
  place(modPath_, row.modPath);
  place(labels_[0], row.modLabel, true);
  place(kinds_, row.typeList);
  place(subPath_, row.subPath);
  place(labels_[1], row.subLabel, true);
  place(labels_[2], row.typeLabel, true);
  // The check boxes sit on the Mesh Type row's middle, where Qt draws the
  // list's text: at the designed top they stood 6 px lower than it.
  const auto beside = [&](QWidget* w, const ControlPlace& p) {
    const int height = std::max(p.height, w->sizeHint().height());
    // Ignores p.top and centres on the list: a list at 40, 24 high, puts an 18 high check box at
    // 43. A box of 30 starts at 37, standing out equally above and below.
    w->setGeometry(p.left, row.typeList.top + (row.typeList.height - height) / 2, p.width, height);
  };
  beside(fastMode_, row.fastMode);
  place(browse_, row.browse);
  beside(readArchives_, row.readArchives);
  place(gameRootLabel_, row.gameRootLabel, true);
  place(gameRoot_, row.gameRoot);
  // On the Mod Path's line, as high as the "..." button's middle.
  {
    // Centred like the other check boxes, but on the browse button, since this one belongs to the
    // upper line.
    const int height = std::max(row.checkTemplates.height, checkTemplates_->sizeHint().height());
    checkTemplates_->setGeometry(row.checkTemplates.left, row.browse.top + (row.browse.height - height) / 2,
                                 row.checkTemplates.width, height);
  }
  // These are the places as LayOutInputRow gave them; the tops and heights adjusted above are not
  // written back.
  return row;
}

WindowInputs InputControls::Inputs() const {
  // Texts are passed on as typed, in UTF-8 and untrimmed.
  return {.modPath = modPath_->text().toStdString(),
          .subPath = subPath_->text().toStdString(),
          .kinds = KindsOfMeshType(kinds_->currentIndex()),
          .fastMode = fastMode_->isChecked(),
          .readArchives = readArchives_->isChecked(),
          .gameRoot = gameRoot_->text().toStdString(),
          .checkTemplates = checkTemplates_->isChecked()};
}

void InputControls::Apply(const WindowSettings& s) const {
  // Settings without a Mod Path leave the proposed one standing. Setting one fires textChanged,
  // which also renews the Game Root's placeholder.
  if (s.modPath) modPath_->setText(Text(*s.modPath));
  subPath_->setText(Text(s.subPath));
  kinds_->setCurrentIndex(MeshTypeOf(s.kinds));
  fastMode_->setChecked(s.fastMode);
  readArchives_->setChecked(s.readArchives);
  gameRoot_->setText(Text(s.gameRoot));
  checkTemplates_->setChecked(s.checkTemplates);
}

void InputControls::SaveTo(WindowSettings& s) const { SetInputs(s, Inputs()); }

}  // namespace vellmark
