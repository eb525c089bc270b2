#pragma once
// A working table with a cursor, as the window and the operations use it:
// open and close, an order chosen by index name, a filter, a walk through
// the visible rows, and an edit buffer that is posted to the database.
//
// The cursor holds the ids of the visible rows in order; field values are
// read from the database for the current row (or a row a grid shows) only,
// and a blob only when asked for.

#include "store/Database.h"
#include "store/Filter.h"
#include "store/Schema.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace store {

// A number read as an integer: rounded to the nearest, a half to the even
// neighbour, and held within the range of the result.
std::int64_t toInteger(double value);

class Table {
public:
    enum class State { Browse, Edit, Insert };

    Table(Database &db, const TableDef &def, const QString &name, const QString &indexName);

    const QString &name() const { return name_; }
    const TableDef &def() const { return def_; }

    void open();
    void close();
    bool isOpen() const { return open_; }
    // Removes every row; allowed whether the table is open or closed.
    void empty();

    const QString &indexName() const { return indexName_; }
    void setIndexName(const QString &name);
    const QString &filter() const { return filterText_; }
    void setFilter(const QString &text);
    bool filtered() const { return filtered_; }
    void setFiltered(bool on);

    // The walk through the visible rows in the current order.
    void first();
    void next();
    bool eof() const { return !open_ || eof_; }
    // While a row is being inserted it counts among the rows, shown at the
    // position of the row that was current (before it); recNo() is its
    // position, rowValues() shows what was typed into it, and moveTo()
    // counts the rows after it one place further down.
    int recordCount();
    int recNo(); // position of the current row, -1 when there is none
    void moveTo(int row);

    State state() const { return state_; }
    void insert();
    void edit();
    void post();
    void cancel();
    // Something was written into the edit buffer since edit() or insert().
    bool modified() const;
    // Moving off the row: a pending edit or insert is posted when something
    // was written into it, and dropped otherwise, so that an empty row
    // inserted and left untouched leaves nothing behind. Every walk, order
    // and filter change does this first.
    void leaveEditMode();
    void deleteRecord();
    // Many inserts in a row: the indexes are dropped first and built again
    // by endBulkLoad(), which is faster than keeping them up to date row by
    // row. Both run inside the caller's transaction.
    void beginBulkLoad();
    void endBulkLoad();
    // During a bulk load of a clustered table: the ID the next insert gets
    // unless setInsertId() gives it one, to keep IDs in an order of the
    // caller's while rows go in another.
    std::int64_t bulkNextId();
    void setInsertId(std::int64_t id);

    // Reads the visible rows in the current order with one statement and
    // calls `visit` with the statement holding `fields` as its columns, in
    // the order given. Faster than a walk for reading every row once; the
    // cursor ends past the last row, as after a walk.
    void scan(const QStringList &fields, const std::function<void(const Statement &)> &visit);

    // Field writes go to the edit buffer (edit() or insert() first).
    void setString(const QString &field, const QString &value);
    void setInteger(const QString &field, std::int64_t value);
    void setNull(const QString &field);
    void setBlob(const QString &field, const QByteArray &value);
    // A value as typed into a grid cell: text cut to the field size, a
    // number parsed and range-checked; an empty text clears the field.
    void setText(const QString &field, const QString &text);

    // Field reads of the current row (through the edit buffer). A closed or
    // empty table reads as 0 and as empty text.
    std::int64_t asInteger(const QString &field);
    QString asText(const QString &field);
    QByteArray blob(const QString &field);
    bool isNull(const QString &field);

    // The non-blob fields of visible row `row`, for display; invalid
    // QVariants where a field is empty or the row is gone.
    std::vector<QVariant> rowValues(int row);
    static QString textOf(const QVariant &value, FieldKind kind);

    // Bumped when the visible rows change, and when any value changes.
    std::uint64_t layoutGeneration() const { return layoutGeneration_; }
    std::uint64_t dataGeneration() const { return dataGeneration_; }

private:
    [[noreturn]] void fail(const QString &message) const;
    void checkOpen() const;
    void checkEditing() const;
    int fieldIndex(const QString &field) const;
    void setValue(int field, const QVariant &value);
    QVariant value(int field);
    const IndexDef *findIndex(const QString &name) const;
    void reload(bool toFirst);
    void ensureList();
    QString selectSql(const QString &columns) const;
    void bindFilter(Statement &statement) const;
    void repairKeys();
    const std::vector<QVariant> &currentRow();
    std::vector<QVariant> loadRow(std::int64_t id);
    std::optional<std::int64_t> currentId();
    bool affectsList(int field) const;
    void invalidate();
    int insertRow() const;
    QString updateSql(std::uint32_t fieldMask, bool withKey);
    std::int64_t nextId();

    Database &db_;
    const TableDef &def_;
    QString name_;
    std::vector<int> plainFields_; // fields other than blobs, in order
    QString selectRowSql_;         // the plain fields of one row
    QString insertSql_;            // every column but ID, or every column and the rowid when clustered
    int clusterIndex_ = -1;
    std::optional<std::int64_t> bulkNextId_; // the next ID during a bulk load
    std::optional<std::int64_t> insertId_;   // an ID given to the pending insert
    QHash<std::uint64_t, QString> updateSql_; // by the set of fields written

    bool open_ = false;
    QString indexName_;
    QString filterText_;
    Filter filter_;
    bool filterParsed_ = true;
    bool filtered_ = false;

    std::vector<std::int64_t> ids_; // rowids of the visible rows, in order
    bool stale_ = false;
    std::optional<std::int64_t> keepId_; // the row to stay on when the list is rebuilt
    int pos_ = 0;
    bool eof_ = true;
    int insertPos_ = 0; // where a pending insert shows among the rows

    std::optional<std::int64_t> cachedId_;
    std::vector<QVariant> cachedRow_;

    State state_ = State::Browse;
    std::vector<std::optional<QVariant>> pending_;

    std::uint64_t layoutGeneration_ = 0;
    std::uint64_t dataGeneration_ = 0;
};

} // namespace store
