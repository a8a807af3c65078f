#include "qt/result_model.h"

#include <QFont>
#include <QString>

#include <algorithm>

namespace vellmark {
namespace {

QString Text(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Orders indices into rows by key(row) ascending or descending; equal keys
// keep their current relative order.
template <typename Key>
void StableOrder(std::vector<size_t>& order, const std::vector<ResultRow>& rows, Qt::SortOrder dir,
                 Key key) {
  if (dir == Qt::AscendingOrder) {
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return key(rows[a]) < key(rows[b]); });
  } else {
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return key(rows[b]) < key(rows[a]); });
  }
}

}  // namespace

ResultModel::ResultModel(QObject* parent) : QAbstractTableModel(parent) {}

void ResultModel::Clear() {
  beginResetModel();
  std::vector<ResultRow>().swap(rows_);  // give a large list's memory back
  std::vector<size_t>().swap(order_);
  ++run_;
  sorted_ = false;
  endResetModel();
}

void ResultModel::Append(ResultRow row) { rows_.push_back(std::move(row)); }

void ResultModel::Flush() {
  const size_t from = order_.size();
  const size_t to = rows_.size();
  if (from == to) return;
  beginInsertRows(QModelIndex(), static_cast<int>(from), static_cast<int>(to - 1));
  for (size_t i = from; i < to; ++i) order_.push_back(i);
  endInsertRows();
}

void ResultModel::HeaderClicked(int column) {
  if (column < 0 || column >= kColumnCount) return;
  if (column == sortKey_) {
    sortOrder_ = sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  } else {
    sortKey_ = column;
    sortOrder_ = Qt::AscendingOrder;
  }
  SortRows(sortKey_, sortOrder_);
  sorted_ = true;
}

void ResultModel::SortRows(int column, Qt::SortOrder order) {
  Flush();
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList persistent = persistentIndexList();
  std::vector<size_t> persistentRows;
  persistentRows.reserve(static_cast<size_t>(persistent.size()));
  for (const QModelIndex& index : persistent) persistentRows.push_back(order_[static_cast<size_t>(index.row())]);

  switch (column) {
    case kId: StableOrder(order_, rows_, order, [](const ResultRow& r) { return r.id; }); break;
    case kSize: StableOrder(order_, rows_, order, [](const ResultRow& r) { return r.size; }); break;
    case kTexMem: StableOrder(order_, rows_, order, [](const ResultRow& r) { return r.texMem; }); break;
    // A row without a version (its header was never read) sorts before every number.
    case kVer: StableOrder(order_, rows_, order, [](const ResultRow& r) { return r.ver; }); break;
    case kFilename:
      StableOrder(order_, rows_, order, [](const ResultRow& r) -> const std::string& { return r.filename; });
      break;
    case kError:
      StableOrder(order_, rows_, order, [](const ResultRow& r) -> const std::string& { return r.error; });
      break;
    case kU2:
      StableOrder(order_, rows_, order, [](const ResultRow& r) -> const std::string& { return r.u2; });
      break;
    default: break;
  }

  if (!persistent.isEmpty()) {
    std::vector<int> positionOf(rows_.size());
    for (size_t pos = 0; pos < order_.size(); ++pos) positionOf[order_[pos]] = static_cast<int>(pos);
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (qsizetype i = 0; i < persistent.size(); ++i) {
      moved.push_back(index(positionOf[persistentRows[static_cast<size_t>(i)]], persistent[i].column()));
    }
    changePersistentIndexList(persistent, moved);
  }
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

const ResultRow* ResultModel::Find(RowHandle handle) const {
  if (handle.run != run_ || handle.index >= order_.size()) return nullptr;
  return &rows_[handle.index];
}

int ResultModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int ResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant ResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumnCount) return {};
  const ResultRow& row = RowAt(index.row());
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      switch (column) {
        case kId: return QString::number(row.id);
        case kFilename: return Text(row.filename);
        case kSize: return QString::number(row.size);
        case kTexMem: return QString::number(row.texMem);
        case kError: return Text(row.error);
        case kVer: return row.ver ? QString::number(*row.ver) : QString();
        case kU2: return Text(row.u2);
        default: return {};
      }
    case Qt::ForegroundRole:
      if (column == kError || (column == kFilename && row.readFailed)) return DarkRed();
      return {};
    case Qt::FontRole:
      if (column == kError) {
        QFont bold;  // only the weight is set; the rest comes from the view's font
        bold.setBold(true);
        return bold;
      }
      return {};
    case kKeyRole:
      if (column == kId) return QString(QStringLiteral("k") + QString::number(row.id));
      return {};
    default:
      return {};
  }
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kId: return QStringLiteral("ID");
    case kFilename: return QStringLiteral("Filename");
    case kSize: return QStringLiteral("Size");
    case kTexMem: return QStringLiteral("TexMem");
    case kError: return QStringLiteral("Error");
    case kVer: return QStringLiteral("Ver");
    case kU2: return QStringLiteral("u2");
    default: return {};
  }
}

}  // namespace vellmark
