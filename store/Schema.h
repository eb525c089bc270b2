#pragma once
// The two working tables: their files, fields, orders and sort keys.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace store {

enum class FieldKind { AutoInc, Number, String, Blob };

struct FieldDef {
    QString name;
    FieldKind kind;
    // Numbers typed into a grid must round to a whole number in this range.
    bool hasRange = false;
    double minValue = 0;
    double maxValue = 0;
    // The field as the user knows it, named in messages about typed values
    // (the title of its grid column); empty: its own name.
    QString title = QString();
};

// A named order: `columns` of the table's own schema, the first compared
// first.
struct IndexDef {
    QString name;
    QStringList columns;
};

struct TableDef {
    QString tableName; // the SQLite table
    QString schema;    // "main" or the attached schema
    QString fileName;  // the database file in the current directory
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;
    // A name field is ordered through a stored key column: the name folded
    // to upper case, with Ё ordered as Е. Rows get their key when written by
    // this program; a key left NULL by another client is filled in before
    // the table is next read in order.
    QString keyColumn;
    QString keySource;
    // Where the table stores rows clustered by a number field, the rowid of
    // a new row is that field's value in its high bits and the ID in its low
    // bits, so that rows sharing the value share pages. ID is then a column
    // of its own with a unique index; otherwise ID is the rowid.
    QString clusterField;
    // Where the table keeps its blob field (one) in a table of its own, keyed
    // by ID (the channel records: so that numbering, which rewrites rows,
    // does not rewrite the 521 record bytes of each row with them).
    QString blobTable;
    // CREATE TABLE IF NOT EXISTS statements with %1 for the table's
    // qualified name, and for the blob table's (empty without one).
    QString tableSql;
    QString blobTableSql;
    // The file keeps a write-ahead log (WAL) between commits over both
    // files, rather than a rollback journal.
    bool writeAheadLog = false;
    QString triggerSql; // creates the triggers when missing
    QString indexSql;   // creates the indexes when missing

    int fieldIndex(const QString &name) const; // case-insensitive; -1 when not found
    QString qualified() const { return schema + QLatin1Char('.') + tableName; }
    QString qualifiedBlobTable() const { return schema + QLatin1Char('.') + blobTable; }
    // The CREATE TABLE statements of the table named `table` and, with a
    // blob table, of the blob table named `blobTableName`; by default the
    // definition's own names.
    QString tablesSql(const QString &table, const QString &blobTableName) const;
    QString tablesSql() const { return tablesSql(qualified(), qualifiedBlobTable()); }
    // Every statement that makes the table complete where parts are missing.
    QString createSql() const { return tablesSql() + triggerSql + indexSql; }
};

const TableDef &satelliteTableDef(); // SATNAME in SATNAME.db
const TableDef &channelTableDef();   // CHBASE in CHBASE.DB

// The files SQLite keeps beside a table file, named as the table file and
// one of these: its rollback journal, its write-ahead log, the log's index.
inline const QStringList kCompanionSuffixes{QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};

// The sort key of a name.
QString sortKey(const QString &name);

// The rowid of a row of a clustered table (see TableDef::clusterField): the
// cluster field's value in the high bits (0 when out of the 16-bit range),
// the ID in the low ones.
std::int64_t clusteredRowid(double clusterValue, std::int64_t id);

} // namespace store
