#pragma once
// The SQL text of one table's statements, built from its definition. Column
// and table names come from the definition alone; values are always bound.
// The insert's columns are kept as a list, from which both its text and the
// binding of its values follow, so that the two cannot disagree.

#include "store/Schema.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <variant>
#include <vector>

namespace store {

class Statement;

class SqlText {
public:
    // `table` and `blobTable` name other tables of the same columns than
    // the definition's (a table being loaded before it replaces them).
    explicit SqlText(const TableDef &def, const QString &table = QString(), const QString &blobTable = QString());

    const QString &table() const { return table_; }
    const QString &blobTable() const { return blobTable_; }

    static QString quoted(const QString &name);

    // The fields other than blobs, in the definition's order: what a row
    // read for display or for the cursor holds.
    const std::vector<int> &plainFields() const { return plainFields_; }
    // Their column names, quoted, each with `prefix` ("OLD.", "l.") in front.
    QStringList plainColumns(const QString &prefix = QString()) const;

    // The plain fields of the row with rowid ?1.
    const QString &selectRow() const { return selectRow_; }
    // One field of the row with rowid ?1.
    QString selectField(int field) const;
    // Inserts a row. Its columns, in order: every field but an ID the table
    // gives itself and the blob kept in the blob table, then the sort key,
    // then the rowid when the table is clustered (see TableDef::clusterField).
    const QString &insert() const { return insert_; }
    // One parameter of insert(), converted once: empty, a number, an
    // integer, text as UTF-8, or a blob.
    struct Utf8 {
        QByteArray bytes;
    };
    using InsertValue = std::variant<std::monostate, double, std::int64_t, Utf8, QByteArray>;
    // A new row's parameters for insert(), in its columns' order, with the
    // row's rowid where the table is clustered (0 otherwise). Rows made
    // first and bound later can be inserted in another order than they came.
    struct InsertRow {
        std::int64_t rowid = 0;
        std::vector<InsertValue> values;
    };
    // `values` holds the fields' values by field index (an invalid QVariant:
    // empty; the blob kept apart is not read), `id` the row's ID where the
    // table is clustered, or where it is the rowid the ID to give the row (0:
    // the next free one).
    InsertRow insertRow(const std::vector<QVariant> &values, std::int64_t id) const;
    // Binds the row's parameters. Text and blobs are bound in place: the row
    // must stay as it is until the statement has run.
    void bindInsert(Statement &insert, const InsertRow &row) const;
    // The blob of the row with ID ?1: ?2. Only with a blob table.
    const QString &insertBlobs() const { return insertBlobs_; }
    // The same for the row with rowid ?1.
    const QString &replaceBlobs() const { return replaceBlobs_; }
    // Every blob with its ID, in ID order (the blob table's own).
    const QString &blobsById() const { return blobsById_; }
    bool blobsApart() const { return !blobTable_.isEmpty(); }
    // The blob field the blob table keeps; -1 without a blob table.
    int blobField() const { return blobField_; }
    // The fields in `fieldMask` (bit i = field i), then the sort key when
    // `withKey`, of the row with rowid ?last.
    const QString &update(std::uint32_t fieldMask, bool withKey) const;
    // Sets field `field` to new_number(rowid) in the rows with rowids from
    // ?1 to ?2 that it gives a number.
    QString setNewNumbers(int field) const;
    const QString &deleteRow() const { return deleteRow_; }
    // Removes every row: the blobs first, then the rows.
    const QString &deleteAll() const { return deleteAll_; }
    const QString &deleteAllBlobs() const { return deleteAllBlobs_; }
    const QString &nextId() const { return nextId_; }

    // `columns` of the rows `where` selects (empty: all), in `orderBy`;
    // with `blobs`, the blob table's columns can be among them.
    QString select(const QString &columns, const QString &where, const QString &orderBy, bool blobs = false) const;

    // Sort-key upkeep: whether any key is missing, the rows whose key is
    // missing (rowid, source), and the statement that sets one key.
    const QString &anyKeyMissing() const { return anyKeyMissing_; }
    const QString &keysMissing() const { return keysMissing_; }
    const QString &setKey() const { return setKey_; }

private:
    InsertValue idValue(std::int64_t id) const;
    // A column of insert(), in order.
    struct InsertColumn {
        enum Kind { Field, Key, Rowid } kind;
        int field = -1; // the field a Field column holds
    };

    const TableDef &def_;
    std::vector<int> plainFields_;
    int blobField_ = -1;
    std::vector<InsertColumn> insertColumns_;
    int keySource_ = -1; // the field the sort key is made from
    int clusterField_ = -1;
    QString table_, blobTable_;
    QString selectRow_, insert_, insertBlobs_, replaceBlobs_, deleteRow_, deleteAll_, nextId_;
    QString deleteAllBlobs_, blobsById_;
    QString anyKeyMissing_, keysMissing_, setKey_;
    mutable QHash<std::uint64_t, QString> updates_; // by the set of fields written
};

} // namespace store
