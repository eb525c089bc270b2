#pragma once
// A grid's view of a working table: one row per visible row of the table
// in its order and filter, the chosen fields as columns. The row count comes
// from the table's cursor; values are read for the rows the grid paints.
// A closed or empty table shows one blank row.

#include "store/Table.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString title;
    };

    // A text shown after the first column's value of a marked row.
    static constexpr int NoteRole = Qt::UserRole + 1;

    TableModel(store::Table &table, std::vector<Column> columns, QObject *parent = nullptr);

    store::Table &table() const { return table_; }
    // Where an edit typed into a cell fails, the message goes here.
    void setErrorHandler(std::function<void(const std::exception_ptr &)> handler)
    {
        errorHandler_ = std::move(handler);
    }
    bool hasRows() const { return rows_ > 0; }
    // The table's visible rows as of the last sync() (the grid shows one
    // blank row where there are none).
    int tableRows() const { return rows_; }
    // The table's current row as of the last sync(), -1 when there is none.
    int currentRow() const { return indicatorRow_; }

    // Brings the grid up to date after the table changed underneath it.
    void sync();
    // While a long operation works on the table, the grid repaints from the
    // rows it has read and never reads the table (nor syncs).
    void setFrozen(bool frozen) { frozen_ = frozen; }
    // The grid's current row moved: the table's record follows.
    void moveTable(int row);
    // The rows whose `field` shows as `text` are marked: bold, with `note`
    // after their first column's value. An empty text marks none.
    void setMark(const QString &field, const QString &text, const QString &note);
    // Where a cell of `column` holds no value, the text `shadow` gives for
    // its row is shown in its place, set apart in the placeholder colour
    // with `tip` as its tooltip. The cell still holds no value: editing it
    // starts from an empty text, and nothing reads the shown text as the
    // row's. An empty text shows nothing.
    using Shadow = std::function<QString(const std::vector<QVariant> &row)>;
    void setShadow(int column, Shadow shadow, const QString &tip);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

signals:
    // After sync(): the grid moves to the table's current row.
    void synced();
    // A value typed into a cell of `field` was stored.
    void edited(const QString &field);

private:
    // A row as read, with its shadow text once asked for.
    struct CachedRow {
        std::vector<QVariant> values;
        std::optional<QString> shadow;
    };
    // The row read (or taken from the cache); nothing while frozen and not
    // read before.
    CachedRow *cachedRow(int row) const;
    const std::vector<QVariant> &row(int row) const;
    bool marked(int row) const;
    // The shadow text of a cell, empty when it holds a value or has none.
    QString shadowText(const QModelIndex &index) const;

    store::Table &table_;
    std::vector<Column> columns_;
    std::vector<int> fieldIndexes_;
    std::function<void(const std::exception_ptr &)> errorHandler_;
    std::uint64_t layoutGeneration_ = 0;
    std::uint64_t dataGeneration_ = 0;
    int indicatorRow_ = -1;
    int rows_ = 0; // the table's visible rows as of the last sync()
    int markField_ = -1;
    QString markText_, markNote_;
    int shadowColumn_ = -1;
    Shadow shadow_;
    QString shadowTip_;
    mutable std::unordered_map<int, CachedRow> cache_;
    bool frozen_ = false;
    mutable std::vector<QVariant> blank_; // a row not read while frozen
};
