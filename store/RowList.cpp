#include "store/RowList.h"

#include <algorithm>
#include <tuple>

namespace store {

RowList::RowList(Database &db, const TableDef &def, const SqlText &sql, const QString &owner)
    : db_(db), def_(def), sql_(sql), owner_(owner)
{
}

void RowList::invalidate(std::optional<std::int64_t> stayOn)
{
    stale_ = true;
    if (stayOn)
        stayOn_ = stayOn;
}

void RowList::forgetPosition()
{
    stayOn_.reset();
    pos_ = 0;
}

void RowList::clear()
{
    ids_.clear();
    stale_ = true;
    stayOn_.reset();
    pos_ = 0;
}

void RowList::setPos(int row)
{
    pos_ = ids_.empty() ? 0 : std::clamp(row, 0, int(ids_.size()) - 1);
}

std::optional<std::int64_t> RowList::current() const
{
    if (ids_.empty())
        return std::nullopt;
    return ids_[std::size_t(pos_)];
}

QString RowList::where() const
{
    return filter_ ? filter_->whereSql(def_) : QString();
}

QString RowList::orderBy() const
{
    return order_ ? order_->orderBy : QStringLiteral("ID");
}

void RowList::bindFilter(Statement &statement) const
{
    if (!filter_)
        return;
    const std::vector<double> values = filter_->values();
    for (std::size_t i = 0; i < values.size(); ++i)
        statement.bind(int(i + 1), values[i]);
}

bool RowList::orderUsesKey() const
{
    return order_ && !def_.keyColumn.isEmpty() && order_->orderBy.contains(def_.keyColumn);
}

bool RowList::ensure()
{
    if (!stale_)
        return false;
    keysMissing_ = false;
    if (orderUsesKey()) {
        Statement &any = db_.statement(sql_.anyKeyMissing(), owner_);
        keysMissing_ = any.step();
        any.reset();
    }
    if (keysMissing_)
        buildWithMissingKeys();
    else
        buildByStoredKeys();
    stale_ = false;
    if (stayOn_) {
        const auto it = std::find(ids_.begin(), ids_.end(), *stayOn_);
        if (it != ids_.end())
            pos_ = int(it - ids_.begin());
        stayOn_.reset();
    }
    setPos(pos_);
    return true;
}

void RowList::buildByStoredKeys()
{
    Statement &query = db_.statement(sql_.select(QStringLiteral("rowid"), where(), orderBy()), owner_);
    bindFilter(query);
    ids_.clear();
    try {
        while (query.step())
            ids_.push_back(query.toInt64(0));
    } catch (...) {
        query.reset();
        throw;
    }
    query.reset();
}

// The order of the key index, (key, ID), with the key of a row that has
// none made from its name as it would be stored. Keys compare as SQLite
// compares text: by their UTF-8 bytes.
void RowList::buildWithMissingKeys()
{
    const QString columns = QStringLiteral("rowid, %1, %2, ID")
                                .arg(SqlText::quoted(def_.keyColumn), SqlText::quoted(def_.keySource));
    Statement &query = db_.statement(sql_.select(columns, where(), QString()), owner_);
    bindFilter(query);
    struct Entry {
        QByteArray key;
        std::int64_t id;
        std::int64_t rowid;
    };
    std::vector<Entry> rows;
    try {
        while (query.step()) {
            const QString key = query.isNull(1) ? sortKey(query.toText(2)) : query.toText(1);
            rows.push_back({key.toUtf8(), query.toInt64(3), query.toInt64(0)});
        }
    } catch (...) {
        query.reset();
        throw;
    }
    query.reset();
    std::sort(rows.begin(), rows.end(), [](const Entry &a, const Entry &b) {
        return std::tie(a.key, a.id, a.rowid) < std::tie(b.key, b.id, b.rowid);
    });
    ids_.clear();
    for (const Entry &row : rows)
        ids_.push_back(row.rowid);
}

void RowList::scan(const QStringList &columns, bool blobs, const std::function<void(const Statement &)> &visit)
{
    if (keysMissing_) {
        // The stored order is not complete: read row by row in the list's.
        Statement &row = db_.statement(sql_.select(columns.join(QLatin1Char(',')),
                                                   QStringLiteral(" WHERE %1.rowid = ?").arg(sql_.table()), QString(), blobs),
                                       owner_);
        for (const std::int64_t id : ids_) {
            row.bind(1, id);
            try {
                if (row.step())
                    visit(row);
            } catch (...) {
                row.reset();
                throw;
            }
            row.reset();
        }
        return;
    }
    Statement &query = db_.statement(sql_.select(columns.join(QLatin1Char(',')), where(), orderBy(), blobs), owner_);
    bindFilter(query);
    try {
        while (query.step())
            visit(query);
    } catch (...) {
        query.reset();
        throw;
    }
    query.reset();
}

} // namespace store
