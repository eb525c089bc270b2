/*
 * Keeps the rowids of the visible rows in their order, and the cursor's position among them.
 * invalidate() marks the list stale and ensure() rebuilds it in one of two ways. When the stored
 * order can be used, it only counts the rows, and at() later reads rowids in chunks, each starting
 * after the last key read. When sort keys are missing, it reads and sorts all rows in memory at
 * once. Positions and scan() rely on the state the last ensure() left.
 */
#include "store/RowList.h"

#include "store/Fields.h"

#include <algorithm>
#include <tuple>

namespace store {

void RowList::invalidate(std::optional<std::int64_t> stayOn)
{
    stale_ = true;
    // A call without a row keeps the row an earlier call asked to stay on.
    if (stayOn)
        stayOn_ = stayOn;
}

void RowList::forgetPosition()
{
    // Otherwise the next ensure() would move the cursor back to the remembered row.
    stayOn_.reset();
    pos_ = 0;
}

void RowList::clear()
{
    ids_.clear();
    count_ = 0;
    // Keeps readChunk() from querying until ensure() has built the list again.
    complete_ = true;
    stale_ = true;
    stayOn_.reset();
    pos_ = 0;
}

void RowList::setPos(int row)
{
    // The empty list is handled apart because clamp() needs a lower bound not above the upper one,
    // and count_ - 1 would be -1. With 5 rows, row 9 becomes 4.
    pos_ = count_ == 0 ? 0 : std::clamp(row, 0, count_ - 1);
}

std::optional<std::int64_t> RowList::current()
{
    if (count_ == 0)
        return std::nullopt;
    const std::int64_t rowid = at(pos_);
    // at() gives 0 for "no row", so rowid 0 cannot stand for a row here.
    if (rowid == 0)
        return std::nullopt;
    return rowid;
}

std::int64_t RowList::at(int row)
{
    if (row < 0 || row >= count_)
        return 0;
    // Reads on until the row is covered: from an empty list, row 1000 takes chunks of 256, 256 and
    // 512, which make 1024 rowids. If rows have vanished since they were counted, the chunks run
    // out and the answer is 0.
    while (std::size_t(row) >= ids_.size())
        if (!readChunk())
            return 0;
    return ids_[std::size_t(row)];
}

QString RowList::where() const
{
    return filter_ ? filter_->whereSql(table_.def) : QString();
}

QStringList RowList::orderColumns() const
{
    return order_ ? order_->columns : QStringList{field::ID};
}

QString RowList::orderBy() const
{
    return orderColumns().join(QStringLiteral(", "));
}

void RowList::bindFilter(Statement &statement) const
{
    if (!filter_)
        return;
    // The filter's values take the parameters from 1 on, so in every query the filter's text must
    // stand before any other parameter, and the others are numbered after it.
    const std::vector<double> values = filter_->values();
    for (std::size_t i = 0; i < values.size(); ++i)
        statement.bind(int(i + 1), values[i]);
}

bool RowList::orderUsesKey() const
{
    return order_ && !table_.def.keyColumn.isEmpty() && order_->columns.contains(table_.def.keyColumn);
}

bool RowList::ensure()
{
    if (!stale_)
        return false;
    keysMissing_ = false;
    if (orderUsesKey()) {
        Statement &any = table_.statement(table_.sql.anyKeyMissing());
        ResetGuard reset(any);
        keysMissing_ = any.step();
    }
    if (keysMissing_)
        buildWithMissingKeys();
    else
        buildByStoredKeys();
    // Cleared only after the build, so that a build that throws is tried again at the next call.
    stale_ = false;
    // If the row is no longer visible, the cursor keeps its old position number, and setPos() then
    // fits it to the new count: position 4 of 5 rows becomes 3 when 4 remain.
    if (stayOn_) {
        if (const auto position = positionOf(*stayOn_))
            pos_ = *position;
        stayOn_.reset();
    }
    setPos(pos_);
    return true;
}

QString RowList::andWhere() const
{
    const QString filter = where();
    // A filter joins its comparisons by AND alone, so a further condition can follow without
    // brackets.
    return filter.isEmpty() ? QStringLiteral(" WHERE ") : filter + QStringLiteral(" AND ");
}

// The order's columns as a row value, "(ChKey, ID)", compared with the
// last row read: the index serves the comparison as a range.
void RowList::buildByStoredKeys()
{
    ids_.clear();
    // With no last key the next chunk starts from the top.
    lastKey_.clear();
    orderColumns_ = orderColumns();
    Statement &count = table_.statement(table_.sql.select(QStringLiteral("count(*)"), where(), QString()));
    ResetGuard reset(count);
    bindFilter(count);
    count.step();
    count_ = int(count.toInt64(0));
    complete_ = count_ == 0;
}

// Binds each key value with the type it was read with, since SQLite sorts numbers before text and
// a number bound as text would compare wrongly. Returns the next free parameter: with one filter
// value and two keys, the keys take 2 and 3, and 4 is left for the limit.
int RowList::bindKeys(Statement &statement, int first) const
{
    for (const QVariant &value : lastKey_) {
        if (!value.isValid())
            statement.bindNull(first);
        else if (value.typeId() == QMetaType::LongLong)
            statement.bind(first, std::int64_t(value.toLongLong()));
        else if (value.typeId() == QMetaType::Double)
            statement.bind(first, value.toDouble());
        else
            statement.bind(first, value.toString());
        ++first;
    }
    return first;
}

// Reads the next chunk of rowids; false when there are no more.
bool RowList::readChunk()
{
    if (complete_)
        return false;
    // Chunks grow: a screenful comes first, a long walk takes few queries.
    const int chunk = std::clamp(int(ids_.size()), 256, 16384);
    // The comparison with the last key is strict, so the order's columns together must tell rows
    // apart: a row equal to the last one read would be skipped. Starting from a key rather than an
    // offset spares stepping over the rows already read.
    const QString columns = orderColumns_.join(QLatin1Char(','));
    QString where = this->where();
    if (!lastKey_.empty())
        where = andWhere()
                + QStringLiteral("(%1) > (%2)")
                      .arg(columns, QStringList(orderColumns_.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    Statement &query = table_.statement(table_.sql.select(QStringLiteral("rowid,") + columns, where, orderBy())
                                        + QStringLiteral(" LIMIT ?"));
    int read = 0;
    {
        ResetGuard reset(query);
        bindFilter(query);
        const int limit = bindKeys(query, int(filter_ ? filter_->values().size() : 0) + 1);
        query.bind(limit, std::int64_t(chunk));
        while (query.step()) {
            ids_.push_back(query.toInt64(0));
            ++read;
            // The key is copied while its row is still the current one, and just for the row that
            // may start another chunk. If the rows end earlier than counted, no key is needed,
            // because a short chunk completes the list.
            if (read == chunk || int(ids_.size()) == count_) {
                lastKey_.resize(std::size_t(orderColumns_.size()));
                for (int c = 0; c < orderColumns_.size(); ++c) {
                    QVariant &key = lastKey_[std::size_t(c)];
                    // Column 0 is the rowid, so order column c lies at c + 1.
                    if (query.isNull(c + 1))
                        key = QVariant();
                    else if (query.type(c + 1) == Statement::Integer)
                        key = qint64(query.toInt64(c + 1));
                    else if (query.type(c + 1) == Statement::Real)
                        key = query.toDouble(c + 1);
                    else
                        key = query.toText(c + 1);
                }
            }
        }
    }
    if (read < chunk || int(ids_.size()) >= count_)
        complete_ = true;
    return read > 0;
}

// Where a row now stands among the visible rows; nothing when it is not
// one of them.
std::optional<int> RowList::positionOf(std::int64_t rowid)
{
    // A complete list answers by itself. An incomplete one is left as it is: the queries below
    // find the position without reading chunks up to the row.
    if (complete_ || keysMissing_) {
        for (int row = 0; std::size_t(row) < ids_.size(); ++row)
            if (ids_[std::size_t(row)] == rowid)
                return row;
        if (complete_)
            return std::nullopt;
    }
    // First make sure the filter lets the row through; otherwise the count below would give a
    // position to a row that is not visible.
    const int filterValues = int(filter_ ? filter_->values().size() : 0);
    {
        Statement &visible = table_.statement(
            table_.sql.select(QStringLiteral("1"), andWhere() + QStringLiteral("rowid = ?"), QString()));
        ResetGuard reset(visible);
        bindFilter(visible);
        visible.bind(filterValues + 1, rowid);
        if (!visible.step())
            return std::nullopt;
    }
    const QString columns = orderColumns_.join(QLatin1Char(','));
    // The position is the number of visible rows that sort before this one: three such rows give
    // 3, counted from 0. The strict comparison leaves out the row itself.
    Statement &before = table_.statement(table_.sql.select(
        QStringLiteral("count(*)"),
        andWhere() + QStringLiteral("(%1) < (SELECT %1 FROM %2 WHERE rowid = ?)").arg(columns, table_.sql.table()),
        QString()));
    ResetGuard reset(before);
    bindFilter(before);
    before.bind(filterValues + 1, rowid);
    before.step();
    return int(before.toInt64(0));
}

// The order of the key index, (key, ID), with the key of a row that has
// none made from its name as it would be stored. Keys compare as SQLite
// compares text: by their UTF-8 bytes.
void RowList::buildWithMissingKeys()
{
    const QString columns = QStringLiteral("rowid, %1, %2, ID")
                                .arg(SqlText::quoted(table_.def.keyColumn), SqlText::quoted(table_.def.keySource));
    struct Entry {
        QByteArray key;
        std::int64_t id;
        std::int64_t rowid;
    };
    std::vector<Entry> rows;
    {
        Statement &query = table_.statement(table_.sql.select(columns, where(), QString()));
        ResetGuard reset(query);
        bindFilter(query);
        while (query.step()) {
            // The key is made for this list only and not stored, so showing the rows writes
            // nothing to the table.
            const QString key = query.isNull(1) ? sortKey(query.toText(2)) : query.toText(1);
            rows.push_back({key.toUtf8(), query.toInt64(3), query.toInt64(0)});
        }
    }
    std::sort(rows.begin(), rows.end(), [](const Entry &a, const Entry &b) {
        // The rowid settles equal keys and IDs, so the order comes out the same at each build.
        return std::tie(a.key, a.id, a.rowid) < std::tie(b.key, b.id, b.rowid);
    });
    ids_.clear();
    for (const Entry &row : rows)
        ids_.push_back(row.rowid);
    count_ = int(ids_.size());
    // All rowids are here already, so readChunk() never has to continue by the stored keys, which
    // would miss this order.
    complete_ = true;
}

// Passes each visible row to `visit` in list order. The statement handed over stands on that row
// only during the call, so the visitor must take what it needs before it returns.
void RowList::scan(const QStringList &columns, bool blobs, const std::function<void(const Statement &)> &visit)
{
    if (keysMissing_) {
        // The stored order is not complete: read row by row in the list's.
        Statement &row = table_.statement(
            table_.sql.select(columns.join(QLatin1Char(',')),
                              QStringLiteral(" WHERE %1.rowid = ?").arg(table_.sql.table()), QString(), blobs));
        // The filter was applied when the list was built, so it is not repeated here; a row
        // deleted since then is passed over.
        for (const std::int64_t id : ids_) {
            ResetGuard reset(row);
            row.bind(1, id);
            if (row.step())
                visit(row);
        }
        return;
    }
    // Runs as one query of its own, so it neither needs the chunks nor adds to them.
    Statement &query = table_.statement(table_.sql.select(columns.join(QLatin1Char(',')), where(), orderBy(), blobs));
    ResetGuard reset(query);
    bindFilter(query);
    while (query.step())
        visit(query);
}

} // namespace store
