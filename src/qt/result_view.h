#pragma once
// The result list's view on Qt Widgets: a tree view over the ResultModel
// with the list's cell delegate, several rows selectable, columns that the
// user moves and sizes. Its columns are sized as its ListColumns fits them
// to the view's inside and rows; a column sized by hand keeps its width. It
// tells a row made current from the keyboard from one the view makes
// current by itself.

#include <QTreeView>

#include <array>

#include "qt/result_model.h"
#include "scan/row_columns.h"
#include "window/list_columns.h"

namespace vellmark {

class ResultView final : public QTreeView {
  Q_OBJECT

 public:
  ResultView(ResultModel* model, QWidget* parent);

  // Whether a key press is being handled (a current row made from the keyboard).
  bool InKeyPress() const { return inKeyPress_; }

  // The columns' widths (Qt scales by itself: pixels at 96 DPI), the
  // list's place and the summary's share.
  ListColumns& Columns() { return columns_; }
  // Sizes the columns as Columns() fits them to the view's inside and rows.
  void FitColumns();
  // The columns' order left to right, as the settings keep it.
  std::array<int, kColumnCount> ColumnOrder() const;
  void SetColumnOrder(const std::array<int, kColumnCount>& order);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  const ResultList& list_;
  ListColumns columns_;
  bool fitting_ = false;  // the view itself sizes the columns
  bool inKeyPress_ = false;
};

}  // namespace vellmark
