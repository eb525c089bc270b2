#include "store/BulkLoader.h"

#include "store/RowAccess.h"

#include <algorithm>
#include <utility>

namespace store {

namespace {

QString loadName(const QString &table)
{
    return table + QStringLiteral("_load");
}

} // namespace

BulkLoader::BulkLoader(Database &db, const TableDef &def, const QString &owner, std::function<void()> inserted)
    : db_(db), def_(def), newTable_(def.schema + QLatin1Char('.') + loadName(def.tableName)),
      newBlobTable_(def.blobTable.isEmpty() ? QString() : def.schema + QLatin1Char('.') + loadName(def.blobTable)),
      sql_(def, newTable_, newBlobTable_), owner_(owner), inserted_(std::move(inserted))
{
    if (!def_.clusterField.isEmpty())
        clusterIndex_ = def_.fieldIndex(def_.clusterField);
    QString make = QStringLiteral("DROP TABLE IF EXISTS %1;").arg(newTable_);
    if (!newBlobTable_.isEmpty())
        make += QStringLiteral("DROP TABLE IF EXISTS %1;").arg(newBlobTable_);
    db_.exec(make + def_.tablesSql(newTable_, newBlobTable_), owner_);
    batch_.reserve(kBatchRows);
}

void BulkLoader::add(std::vector<QVariant> values)
{
    if (const int blob = sql_.blobField(); blob >= 0) {
        // Blobs go in at once, by ID, so that each one is appended and the
        // batch holds only the narrow fields.
        RowAccess::writeBlob(db_.statement(sql_.insertBlobs(), owner_), nextId_ + std::int64_t(batch_.size()),
                             values[std::size_t(blob)]);
        values[std::size_t(blob)] = QVariant();
    }
    batch_.push_back(std::move(values));
    if (batch_.size() == kBatchRows)
        flush();
}

void BulkLoader::flush()
{
    // Rows in the order of their clustered rowids (cluster value, then ID).
    std::vector<std::pair<std::int64_t, std::size_t>> order(batch_.size());
    for (std::size_t row = 0; row < batch_.size(); ++row) {
        double value = 0;
        if (clusterIndex_ >= 0) {
            const QVariant &cluster = batch_[row][std::size_t(clusterIndex_)];
            value = cluster.isValid() ? cluster.toDouble() : 0.0;
        }
        order[row] = {clusteredRowid(value, nextId_ + std::int64_t(row)), row};
    }
    if (clusterIndex_ >= 0)
        std::sort(order.begin(), order.end());

    Statement &insert = db_.statement(sql_.insert(), owner_);
    for (const auto &entry : order) {
        const std::size_t row = entry.second;
        sql_.bindInsert(insert, batch_[row], nextId_ + std::int64_t(row));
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
    // The old table goes with its indexes and triggers; the new one takes
    // its name and gets them.
    QString swap = QStringLiteral("DROP TABLE %1; ALTER TABLE %2 RENAME TO %3;")
                       .arg(def_.qualified(), newTable_, def_.tableName);
    if (!newBlobTable_.isEmpty())
        swap += QStringLiteral("DROP TABLE %1; ALTER TABLE %2 RENAME TO %3;")
                    .arg(def_.qualifiedBlobTable(), newBlobTable_, def_.blobTable);
    db_.exec(swap + def_.triggerSql + def_.indexSql, owner_);
}

} // namespace store
