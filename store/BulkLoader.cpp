#include "store/BulkLoader.h"

#include "store/RowAccess.h"

#include <algorithm>
#include <numeric>

namespace store {

BulkLoader::BulkLoader(Database &db, const TableDef &def, const QString &owner, std::function<void()> inserted)
    : db_(db), def_(def), sql_(def), owner_(owner), inserted_(std::move(inserted))
{
    if (!def_.clusterField.isEmpty())
        clusterIndex_ = def_.fieldIndex(def_.clusterField);
    db_.statement(sql_.deleteAll(), owner_).run();
    db_.exec(def_.dropIndexSql, owner_);
    batch_.reserve(kBatchRows);
}

void BulkLoader::add(std::vector<QVariant> values)
{
    batch_.push_back(std::move(values));
    if (batch_.size() == kBatchRows)
        flush();
}

void BulkLoader::flush()
{
    auto cluster = [&](std::size_t row) {
        const QVariant &value = batch_[row][std::size_t(clusterIndex_)];
        return value.isValid() ? value.toDouble() : 0.0;
    };
    std::vector<std::size_t> order(batch_.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    if (clusterIndex_ >= 0)
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return cluster(a) < cluster(b); });

    Statement &insert = db_.statement(sql_.insert(), owner_);
    const std::size_t fields = def_.fields.size();
    for (const std::size_t row : order) {
        const std::vector<QVariant> &values = batch_[row];
        const std::int64_t id = nextId_ + std::int64_t(row);
        int i = 1;
        QString key;
        for (std::size_t f = 0; f < fields; ++f) {
            const FieldDef &field = def_.fields[f];
            if (field.kind == FieldKind::AutoInc) {
                if (clusterIndex_ >= 0)
                    insert.bind(i++, double(id));
                continue;
            }
            const QVariant &value = values[f];
            if (!value.isValid())
                insert.bindNull(i);
            else if (value.typeId() == QMetaType::QByteArray)
                insert.bind(i, value.toByteArray());
            else if (value.typeId() == QMetaType::QString)
                insert.bind(i, value.toString());
            else
                insert.bind(i, value.toDouble());
            ++i;
            if (field.name == def_.keySource)
                key = sortKey(value.toString());
        }
        if (!def_.keyColumn.isEmpty())
            insert.bind(i++, key);
        if (clusterIndex_ >= 0)
            insert.bind(i, RowAccess::clusteredRowid(cluster(row), id));
        insert.run();
        if (inserted_)
            inserted_();
    }
    nextId_ += std::int64_t(batch_.size());
    batch_.clear();
}

void BulkLoader::finish()
{
    flush();
    db_.exec(def_.indexSql, owner_);
}

} // namespace store
