#include "ui/TableModel.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

namespace {
// Values of this many rows are kept; a grid paints far fewer at once.
constexpr std::size_t kCachedRows = 512;
} // namespace

TableModel::TableModel(store::Table &table, std::vector<Column> columns, QObject *parent)
    : QAbstractTableModel(parent), table_(table), columns_(std::move(columns))
{
    for (const Column &column : columns_)
        fieldIndexes_.push_back(table_.def().fieldIndex(column.field));
    layoutGeneration_ = table_.layoutGeneration();
    dataGeneration_ = table_.dataGeneration();
}

void TableModel::sync()
{
    if (frozen_)
        return;
    // The row count and the current row are taken here, once per change,
    // so that the grid sees the table change only between a reset's begin
    // and end.
    int current = -1;
    int count = 0;
    try {
        current = table_.recNo();
        count = table_.recordCount();
    } catch (...) {
        // The table cannot be read now (a lock held too long, a damaged
        // file): the grid shows no rows; the action that needs the table
        // reports the error.
    }
    if (table_.layoutGeneration() != layoutGeneration_ || count != rows_) {
        beginResetModel();
        cache_.clear();
        rows_ = count;
        layoutGeneration_ = table_.layoutGeneration();
        dataGeneration_ = table_.dataGeneration();
        endResetModel();
    } else if (table_.dataGeneration() != dataGeneration_) {
        cache_.clear();
        dataGeneration_ = table_.dataGeneration();
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
    const int previous = indicatorRow_;
    indicatorRow_ = current;
    emit synced();
    if (current != previous) {
        if (previous >= 0 && previous < rowCount())
            emit headerDataChanged(Qt::Vertical, previous, previous);
        if (current >= 0)
            emit headerDataChanged(Qt::Vertical, current, current);
    }
}

void TableModel::moveTable(int row)
{
    try {
        table_.moveTo(row);
    } catch (...) {
        table_.cancel();
        if (errorHandler_)
            errorHandler_(std::current_exception());
    }
    QMetaObject::invokeMethod(this, &TableModel::sync, Qt::QueuedConnection);
}

void TableModel::setMark(const QString &field, const QString &text, const QString &note)
{
    const int markField = text.isEmpty() ? -1 : table_.def().fieldIndex(field);
    if (markField == markField_ && text == markText_ && note == markNote_)
        return;
    markField_ = markField;
    markText_ = text;
    markNote_ = note;
    if (hasRows())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::FontRole, NoteRole});
}

bool TableModel::marked(int r) const
{
    if (markField_ < 0 || !hasRows())
        return false;
    const auto field = std::size_t(markField_);
    return store::Table::textOf(row(r)[field], table_.def().fields[field].kind) == markText_;
}

void TableModel::setShadow(int column, Shadow shadow, const QString &tip)
{
    shadowColumn_ = column;
    shadow_ = std::move(shadow);
    shadowTip_ = tip;
    cache_.clear();
    if (hasRows())
        emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

QString TableModel::shadowText(const QModelIndex &index) const
{
    if (index.column() != shadowColumn_ || !shadow_)
        return QString();
    CachedRow *cached = cachedRow(index.row());
    if (!cached || !cached->values[std::size_t(fieldIndexes_[std::size_t(index.column())])].isNull())
        return QString();
    if (!cached->shadow) {
        if (frozen_) // the table is not read while a long operation works on it
            return QString();
        cached->shadow = shadow_(cached->values);
    }
    return *cached->shadow;
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return std::max(1, rows_);
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

TableModel::CachedRow *TableModel::cachedRow(int row) const
{
    if (auto it = cache_.find(row); it != cache_.end())
        return &it->second;
    if (frozen_)
        return nullptr;
    if (cache_.size() >= kCachedRows)
        cache_.clear();
    std::vector<QVariant> values;
    try {
        values = table_.rowValues(row);
    } catch (...) {
        // A row that cannot be read shows empty; the next action reports why.
        values.assign(table_.def().fields.size(), QVariant());
    }
    return &cache_.emplace(row, CachedRow{std::move(values), std::nullopt}).first->second;
}

const std::vector<QVariant> &TableModel::row(int row) const
{
    if (const CachedRow *cached = cachedRow(row))
        return cached->values;
    blank_.assign(table_.def().fields.size(), QVariant());
    return blank_;
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !hasRows())
        return {};
    if (role == Qt::FontRole || role == NoteRole) {
        if (!marked(index.row()))
            return {};
        if (role == NoteRole)
            return index.column() == 0 ? QVariant(markNote_) : QVariant();
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::DisplayRole || role == Qt::ForegroundRole || role == Qt::ToolTipRole) {
        if (const QString shadow = shadowText(index); !shadow.isEmpty()) {
            if (role == Qt::ForegroundRole)
                return QGuiApplication::palette().color(QPalette::PlaceholderText);
            return role == Qt::ToolTipRole ? QVariant(shadowTip_) : QVariant(shadow);
        }
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const int field = fieldIndexes_[std::size_t(index.column())];
    const QVariant &value = row(index.row())[std::size_t(field)];
    return store::Table::textOf(value, table_.def().fields[std::size_t(field)].kind);
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < int(columns_.size()) ? columns_[std::size_t(section)].title : QString();
    // The indicator column marks the current row.
    return section == indicatorRow_ ? QStringLiteral("▶") : QString();
}

Qt::ItemFlags TableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (hasRows())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !hasRows())
        return false;
    const QString &field = columns_[std::size_t(index.column())].field;
    // A row being inserted keeps what is typed into it until the user moves
    // off it; a typed cell of any other row is posted at once.
    bool inserting = false;
    try {
        table_.moveTo(index.row());
        inserting = table_.state() == store::Table::State::Insert;
        // An editor closed without a change (Return, Tab or a click
        // elsewhere) changes nothing: no post, no edit to tell of.
        if (!inserting && table_.asText(field) == value.toString())
            return true;
        if (!inserting)
            table_.edit();
        table_.setText(field, value.toString());
        if (!inserting)
            table_.post();
    } catch (...) {
        if (!inserting)
            table_.cancel();
        if (errorHandler_)
            errorHandler_(std::current_exception());
        return false;
    }
    emit edited(field);
    // A posted name can move the row; the grid catches up once the editor
    // has closed.
    QMetaObject::invokeMethod(this, &TableModel::sync, Qt::QueuedConnection);
    return true;
}
