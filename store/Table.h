#pragma once
// A working table with a cursor, as the window and the operations use it:
// open and close, an order chosen by index name, a filter, a current row
// among the visible rows, and an edit buffer that is posted to the
// database.
//
// The work is done by the parts behind it: the list of visible rows
// (RowList), the rows reached by rowid (RowAccess), rows read and put back
// whole (RowImages), the log of the rows changed (ChangeLog), the edit
// buffer (EditBuffer) and the SQL text (SqlText). Field values are read for the
// current row (or a row a grid shows) only, and a blob only when asked for.

#include "store/ChangeLog.h"
#include "store/Database.h"
#include "store/EditBuffer.h"
#include "store/Filter.h"
#include "store/RowAccess.h"
#include "store/RowImages.h"
#include "store/RowList.h"
#include "store/Schema.h"
#include "store/SqlText.h"
#include "store/TableContext.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace store {

class Table {
public:
    using State = EditBuffer::State;

    Table(Database &db, const TableDef &def, const QString &name, const QString &indexName);
    ~Table();
    // Its parts hold references to each other, and the database holds one
    // to the table (its rollback listener): a table stays where it was made.
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;

    const QString &name() const { return name_; }
    const TableDef &def() const { return def_; }
    // The parts of this table, for a bulk load beside it.
    const TableContext &context() const { return context_; }

    void open();
    void close();
    bool isOpen() const { return open_; }
    // Removes every row; allowed whether the table is open or closed.
    void empty();
    // The rows were replaced other than through this cursor (a bulk load):
    // what it holds is dropped, and it goes to the first row.
    void refresh();

    const QString &indexName() const { return indexName_; }
    void setIndexName(const QString &name);
    const QString &filter() const { return filterText_; }
    void setFilter(const QString &text);
    bool filtered() const { return filtered_; }
    void setFiltered(bool on);

    // Goes to the first visible row in the current order; a walk goes on
    // with moveTo(recNo() + 1) up to recordCount().
    void first();
    // While a row is being inserted it counts among the rows, shown at the
    // position of the row that was current (before it); recNo() is its
    // position, rowValues() shows what was typed into it, and moveTo()
    // counts the rows after it one place further down. These reads never
    // write to the tables.
    int recordCount();
    int recNo(); // position of the current row, -1 when there is none
    void moveTo(int row);

    State state() const { return buffer_.state(); }
    void insert();
    void edit();
    void post();
    void cancel();
    // Moving off the row: a pending edit or insert is posted when something
    // was written into it, and dropped otherwise, so that an empty row
    // inserted and left untouched leaves nothing behind. Every walk, order
    // and filter change does this first.
    void leaveEditMode();
    void deleteRecord();
    // Sets `field` of the visible rows to 1, 2, 3, ... in the current order
    // and leaves the cursor on the last row, where a walk from the first row
    // that edits, sets and posts each one ends; in one statement prepared
    // once rather than row by row through the edit buffer. Call it inside a
    // transaction. With `start`, the numbers run start, start + 1, ... The
    // field must be a number that neither the order nor the filter uses
    // (numbering would move the rows it numbers); any other is refused and
    // nothing is written.
    void numberRows(const QString &field, std::int64_t start = 1);
    // Sets `field` of visible row i to numbers[i], in the current order (the
    // order scan() gives), leaving the rows whose entry is empty as they
    // are. `numbers` has one entry per visible row. The field must be a
    // number that neither the order nor the filter uses. Call it inside a
    // transaction; the cursor stays where it was.
    void setNumbers(const QString &field, const std::vector<std::optional<double>> &numbers);
    // The largest value of number field `field` over every row of the
    // table, whatever the filter; nothing when no row has one or the table
    // is closed.
    std::optional<double> maximum(const QString &field);

    // Reads the visible rows in the current order with one statement and
    // calls `visit` with the statement holding `fields` as its columns, in
    // the order given. Faster than a walk for reading every row once; the
    // cursor ends on the last row, as a walk does.
    void scan(const QStringList &fields, const std::function<void(const Statement &)> &visit);

    // Every row that has a blob in the blob table, in ID order, whatever
    // the order and filter: `visit` gets the row's ID, its number field
    // `field` (empty when NULL) and the blob's bytes (valid during the
    // call), and the row's place among the table's rows that have a whole
    // number for ID (the others can have no blob) and their count, for
    // progress. One pass reads the table's numbers in its own order, one the
    // blob table in its own (ID) order: rather than reaching each row and
    // its blob through the ID order, page by page out of turn. A blob with
    // no row is left out. Only for a table that keeps its blob apart; the
    // cursor stays where it was.
    struct IdBlob {
        std::int64_t id;
        std::optional<double> number;
        const char *data;
        int size;
        std::size_t place;
        std::size_t rows;
    };
    void scanBlobsById(const QString &field, const std::function<void(const IdBlob &)> &visit);
    // `field` of the row whose ID is `id`, as text; empty when there is none.
    QString textById(const QString &field, std::int64_t id);

    using RowImage = store::RowImage;
    using RowFields = store::RowFields;
    // Every row that has a whole number for ID, whatever the order and
    // filter, without blobs. Leaves a pending edit or insert as it is.
    std::vector<RowImage> images();
    // The row whose ID is `id`, with its blob; nothing when there is none.
    std::optional<RowImage> imageById(std::int64_t id);
    // Puts rows back as their images say (see RowImages::put). Call it
    // inside a transaction; the cursor stays on its row while that is still
    // there.
    void restore(const std::vector<RowImage> &rows, const std::vector<RowFields> &fields,
                 const std::vector<std::int64_t> &gone);
    // The log of the rows changed, for undo. The table must be open.
    ChangeLog &changeLog();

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
    static QString textOf(const QVariant &value, FieldKind kind) { return store::textOf(value, kind); }

    // Bumped when the visible rows change, and when any value changes.
    std::uint64_t layoutGeneration() const { return layoutGeneration_; }
    std::uint64_t dataGeneration() const { return dataGeneration_; }

private:
    // Something was written into the edit buffer since edit() or insert().
    bool modified() const { return buffer_.modified(); }
    [[noreturn]] void fail(const QString &message) const;
    void checkOpen() const;
    void checkEditing() const;
    int fieldIndex(const QString &field) const;
    QVariant value(int field);
    std::vector<QVariant> bufferedRow();
    const IndexDef *findIndex(const QString &name) const;
    void applyView();
    void reload(bool toFirst);
    void ensureList();
    const std::vector<QVariant> &currentRow();
    std::optional<std::int64_t> currentId();
    bool affectsList(int field) const;
    void checkNumberable(int field) const;
    void invalidate();
    int insertRow() const;
    // Writes (rowid, number) pairs to number field `field`; the change log
    // notes them where it can (see ChangeLog::noteNumbers).
    void writeNumbers(int field, std::vector<std::pair<std::int64_t, double>> numbers);
    // Runs a write; rows whose sort key another client left empty get it
    // first, inside the same transaction.
    void write(const std::function<void()> &change);

    Database &db_;
    const TableDef &def_;
    QString name_;
    SqlText sql_;
    TableContext context_;
    RowAccess rows_;
    RowImages images_;
    ChangeLog log_;
    RowList list_;
    EditBuffer buffer_;

    bool open_ = false;
    QString indexName_;
    QString filterText_;
    Filter filter_;
    bool filterParsed_ = true;
    bool filtered_ = false;

    int insertPos_ = 0; // where a pending insert shows among the rows

    std::optional<std::int64_t> cachedId_;
    std::vector<QVariant> cachedRow_;

    std::uint64_t layoutGeneration_ = 0;
    std::uint64_t dataGeneration_ = 0;
    std::uint64_t rollbackListener_ = 0;
};

} // namespace store
