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
    QString make = QStringLiteral("DROP TABLE IF EXISTS %1;").arg(newTable_);
    if (!newBlobTable_.isEmpty())
        make += QStringLiteral("DROP TABLE IF EXISTS %1;").arg(newBlobTable_);
    db_.exec(make + def_.tablesSql(newTable_, newBlobTable_), owner_);
    insert_ = &db_.statement(sql_.insert(), owner_);
    if (sql_.blobField() >= 0)
        insertBlob_ = &db_.statement(sql_.insertBlobs(), owner_);
    batch_.reserve(kBatchRows);
}

void BulkLoader::add(std::vector<QVariant> values)
{
    const std::int64_t id = nextId_ + std::int64_t(batch_.size());
    if (insertBlob_) {
        // Blobs go in at once, by ID, so that each one is appended and the
        // batch holds only the narrow fields.
        RowAccess::writeBlob(*insertBlob_, id, values[std::size_t(sql_.blobField())]);
    }
    const qsizetype at = encoded_.size();
    batch_.emplace_back(sql_.encodeInsert(values, id, encoded_), at);
    if (batch_.size() == kBatchRows)
        flush();
}

void BulkLoader::flush()
{
    // Rows in the order of their clustered rowids (cluster value, then ID);
    // unclustered ones in the order they came.
    if (!def_.clusterField.isEmpty())
        std::sort(batch_.begin(), batch_.end());
    for (const auto &row : batch_) {
        sql_.bindEncoded(*insert_, encoded_.constData() + row.second);
        insert_->run();
        if (inserted_)
            inserted_();
    }
    nextId_ += std::int64_t(batch_.size());
    batch_.clear();
    encoded_.resize(0); // keeps the room for the next batch
}

void BulkLoader::finish()
{
    flush();
    // The old table goes with its indexes and triggers; the new one takes
    // its name and gets them.
    QString swap =
        QStringLiteral("DROP TABLE %1; ALTER TABLE %2 RENAME TO %3;").arg(def_.qualified(), newTable_, def_.tableName);
    if (!newBlobTable_.isEmpty())
        swap += QStringLiteral("DROP TABLE %1; ALTER TABLE %2 RENAME TO %3;")
                    .arg(def_.qualifiedBlobTable(), newBlobTable_, def_.blobTable);
    db_.exec(swap + def_.triggerSql + def_.indexSql, owner_);
}

} // namespace store
