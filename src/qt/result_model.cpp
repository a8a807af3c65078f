#include "qt/result_model.h"

#include <QFont>
#include <QString>

namespace vellmark {
namespace {

QString Text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

ResultModel::ResultModel(ResultList& list, QObject* parent) : QAbstractTableModel(parent), list_(list) {}

void ResultModel::Reset() {
  beginResetModel();
  shown_ = 0;
  endResetModel();
}

void ResultModel::Flush() {
  const size_t to = list_.Size();
  if (shown_ >= to) return;
  beginInsertRows(QModelIndex(), static_cast<int>(shown_), static_cast<int>(to - 1));
  shown_ = to;
  endInsertRows();
}

void ResultModel::BeginReorder() {
  Flush();
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  persistent_ = persistentIndexList();
  persistentRows_.clear();
  for (const QModelIndex& index : persistent_) persistentRows_.push_back(list_.HandleAt(static_cast<size_t>(index.row())));
}

void ResultModel::EndReorder() {
  if (!persistent_.isEmpty()) {
    std::vector<int> positionOf(list_.Size());
    for (size_t pos = 0; pos < list_.Size(); ++pos) positionOf[list_.HandleAt(pos).index] = static_cast<int>(pos);
    QModelIndexList moved;
    moved.reserve(persistent_.size());
    for (qsizetype i = 0; i < persistent_.size(); ++i) {
      moved.push_back(index(positionOf[persistentRows_[static_cast<size_t>(i)].index], persistent_[i].column()));
    }
    changePersistentIndexList(persistent_, moved);
  }
  persistent_.clear();
  persistentRows_.clear();
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ResultModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_);
}

int ResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant ResultModel::data(const QModelIndex& index, int role) const {
  // The list may already be empty while a reset is under way.
  if (!index.isValid() || index.row() >= rowCount() || static_cast<size_t>(index.row()) >= list_.Size() ||
      index.column() >= kColumnCount) {
    return {};
  }
  const ResultRow& row = list_.RowAt(static_cast<size_t>(index.row()));
  const auto column = static_cast<Column>(index.column());
  switch (role) {
    case Qt::DisplayRole: return Text(CellText(row, column));
    case Qt::ForegroundRole:
      if (StyleOf(row, column).darkRed) return DarkRed();
      return {};
    case Qt::FontRole:
      if (StyleOf(row, column).bold) {
        QFont bold;  // only the weight is set; the rest comes from the view's font
        bold.setBold(true);
        return bold;
      }
      return {};
    case kKeyRole:
      if (column == Column::Id) return QString(QStringLiteral("k") + QString::number(row.id));
      return {};
    default:
      return {};
  }
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount) return {};
  const std::string_view title = TitleOf(static_cast<Column>(section));
  return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

}  // namespace vellmark
