#pragma once
// The row of inputs above the list on Qt Widgets: Start, the Mod Path with
// its label and "..." button, the Sub Path, the Mesh Type list, "Fast Mode",
// "Read Archives" and the Game Root. They are placed where LayOutInputRow puts them for
// their texts, and keep their part of the settings.

#include <QString>

#include <array>
#include <string>

#include "mesh/mesh_kind.h"
#include "window/list_layout.h"
#include "window/window_inputs.h"
#include "window/window_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace vellmark {

class InputControls {
 public:
  // Makes the widgets on parent, in tab order, with the Mod Path proposed
  // and the first kind chosen.
  void Create(QWidget* parent, const QString& proposedModPath);
  // Places them for their texts in a window clientWidth wide; returns their
  // places.
  InputRow Place(int clientWidth = 0);

  QPushButton* Start() const { return start_; }
  QLineEdit* ModPath() const { return modPath_; }
  QLineEdit* SubPath() const { return subPath_; }
  QComboBox* Kinds() const { return kinds_; }
  QToolButton* Browse() const { return browse_; }
  QLineEdit* GameRoot() const { return gameRoot_; }

  // What the controls hold, as a Start reads them.
  WindowInputs Inputs() const;

  // The inputs' part of the settings.
  void Apply(const WindowSettings& settings) const;
  void SaveTo(WindowSettings& settings) const;

 private:
  QPushButton* start_ = nullptr;
  QLineEdit* modPath_ = nullptr;
  std::array<QLabel*, 3> labels_{};  // "Mod Path:", "Sub Path:", "Mesh Type:": one control array
  QComboBox* kinds_ = nullptr;
  QLineEdit* subPath_ = nullptr;
  QCheckBox* fastMode_ = nullptr;
  QToolButton* browse_ = nullptr;
  QCheckBox* readArchives_ = nullptr;
  QCheckBox* checkTemplates_ = nullptr;
  QLabel* gameRootLabel_ = nullptr;
  // Empty until the user types a game root; meanwhile it shows the one a run
  // of the Mod Path would use, greyed.
  QLineEdit* gameRoot_ = nullptr;
};

}  // namespace vellmark
