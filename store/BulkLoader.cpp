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

BulkLoader::BulkLoader(const TableContext &table, std::function<void()> inserted)
    : newTable_(table.def.schema + QLatin1Char('.') + loadName(table.def.tableName)),
      newBlobTable_(table.def.blobTable.isEmpty()
                        ? QString()
                        : table.def.schema + QLatin1Char('.') + loadName(table.def.blobTable)),
      sql_(table.def, newTable_, newBlobTable_), table_{table.db, table.def, sql_, table.owner},
      inserted_(std::move(inserted))
{
    const TableDef &def = table_.def;
    QString make = QStringLiteral("DROP TABLE IF EXISTS %1;").arg(newTable_);
    if (!newBlobTable_.isEmpty())
        make += QStringLiteral("DROP TABLE IF EXISTS %1;").arg(newBlobTable_);
    table_.db.exec(make + def.tablesSql(newTable_, newBlobTable_), table_.owner);
    insert_ = &table_.statement(sql_.insert());
    if (sql_.blobField() >= 0)
        insertBlob_ = &table_.statement(sql_.insertBlobs());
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
    batch_.push_back(sql_.insertRow(values, id));
    if (batch_.size() == kBatchRows)
        flush();
}

void BulkLoader::flush()
{
    // Rows in the order of their clustered rowids (cluster value, then ID);
    // unclustered ones in the order they came.
    if (!table_.def.clusterField.isEmpty())
        std::sort(batch_.begin(), batch_.end(),
                  [](const SqlText::InsertRow &a, const SqlText::InsertRow &b) { return a.rowid < b.rowid; });
    for (const SqlText::InsertRow &row : batch_) {
        sql_.bindInsert(*insert_, row);
        insert_->run();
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
    const TableDef &def = table_.def;
    QString swap =
        QStringLiteral("DROP TABLE %1; ALTER TABLE %2 RENAME TO %3;").arg(def.qualified(), newTable_, def.tableName);
    if (!newBlobTable_.isEmpty())
        swap += QStringLiteral("DROP TABLE %1; ALTER TABLE %2 RENAME TO %3;")
                    .arg(def.qualifiedBlobTable(), newBlobTable_, def.blobTable);
    table_.db.exec(swap + def.triggerSql + def.indexSql, table_.owner);
}

} // namespace store
