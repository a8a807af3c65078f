#pragma once
// The "Textures" tab on Qt Widgets: a table model over the presenter's
// TextureList and the tree view that shows it, sorted by the window on a
// header click, each cell's tooltip the list's, problems in dark red.

#include <QAbstractTableModel>
#include <QTreeView>

#include "window/texture_list.h"

namespace vellmark {

class TextureModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TextureModel(const TextureList& list, QObject* parent = nullptr);

  const TextureList& List() const { return list_; }
  // The rows changed (new ones, another order): the view shows them afresh.
  void Reset();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  const TextureList& list_;
  size_t shown_ = 0;
};

class TextureView final : public QTreeView {
  Q_OBJECT

 public:
  TextureView(TextureModel* model, QWidget* parent);
  // Sizes the columns to their texts, Texture taking the rest.
  void FitColumns();
  // Shows the list's sort state in the header.
  void ShowSortState();
  // Where the list is scrolled to, and back there once its rows are laid
  // out afresh (as far as they reach).
  QPoint Scrolled() const;
  void ScrollTo(QPoint scrolled);

 private:
  const TextureList& list_;
};

}  // namespace vellmark
