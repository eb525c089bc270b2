// The work of a table on many rows at once, each in one statement rather
// than row by row through the cursor: numbering the visible rows, reading
// them all, the largest number, the blobs in ID order, and rows read and
// put back whole by ID (for undo).

#include "store/Table.h"

#include <algorithm>

namespace store {

// Numbers are written to the rows in place, by rowid, in the order of the
// list read before: a field the order or the filter uses would move the
// rows while they are being numbered.
void Table::checkNumberable(int field) const
{
    if (affectsList(field) || def_.fields[std::size_t(field)].kind != FieldKind::Number)
        fail(QStringLiteral("Field '%1' cannot be numbered in place").arg(def_.fields[std::size_t(field)].name));
}

void Table::numberRows(const QString &field, std::int64_t start)
{
    const int index = fieldIndex(field);
    checkNumberable(index);
    first();
    if (list_.empty())
        return;
    std::vector<std::pair<std::int64_t, double>> numbers;
    numbers.reserve(std::size_t(list_.size()));
    for (int row = 0; row < list_.size(); ++row)
        if (const std::int64_t rowid = list_.at(row))
            numbers.emplace_back(rowid, double(start + row));
    writeNumbers(index, std::move(numbers));
    cachedId_.reset();
    ++dataGeneration_;
    list_.setPos(list_.size() - 1);
}

void Table::setNumbers(const QString &field, const std::vector<std::optional<double>> &numbers)
{
    const int index = fieldIndex(field);
    checkOpen();
    leaveEditMode();
    ensureList();
    checkNumberable(index);
    if (numbers.size() != std::size_t(list_.size()))
        fail(QStringLiteral("The rows changed while they were being numbered"));
    std::vector<std::pair<std::int64_t, double>> numbered;
    for (int row = 0; row < list_.size(); ++row)
        if (const std::optional<double> &number = numbers[std::size_t(row)])
            if (const std::int64_t rowid = list_.at(row))
                numbered.emplace_back(rowid, *number);
    if (numbered.empty())
        return;
    writeNumbers(index, std::move(numbered));
    cachedId_.reset();
    ++dataGeneration_;
}

void Table::writeNumbers(int field, std::vector<std::pair<std::int64_t, double>> numbers)
{
    if (!log_.notesNumbers()) {
        write([&] { rows_.setNumbers(field, std::move(numbers)); });
        return;
    }
    std::vector<NewNumbers::Change> changes;
    write([&] { rows_.setNumbers(field, std::move(numbers), &changes); });
    log_.noteNumbers(field, changes);
}

// --- row images and the change log ---------------------------------------

std::vector<Table::RowImage> Table::images()
{
    checkOpen();
    return images_.all();
}

std::optional<Table::RowImage> Table::imageById(std::int64_t id)
{
    checkOpen();
    return images_.byId(id);
}

void Table::restore(const std::vector<RowImage> &rows, const std::vector<RowFields> &fields,
                    const std::vector<std::int64_t> &gone)
{
    checkOpen();
    cancel();
    const std::optional<std::int64_t> stay = currentId();
    images_.put(rows, fields, gone);
    cachedId_.reset();
    ++dataGeneration_;
    list_.invalidate(stay);
}

ChangeLog &Table::changeLog()
{
    checkOpen();
    return log_;
}

std::optional<double> Table::maximum(const QString &field)
{
    const int index = fieldIndex(field);
    if (!open_)
        return std::nullopt;
    Statement &query =
        db_.statement(sql_.select(QStringLiteral("max(%1)").arg(SqlText::quoted(def_.fields[std::size_t(index)].name)),
                                  QString(), QString()),
                      name_);
    ResetGuard reset(query);
    if (query.step() && !query.isNull(0))
        return query.toDouble(0);
    return std::nullopt;
}

void Table::scanBlobsById(const QString &field, const std::function<void(const IdBlob &)> &visit)
{
    checkOpen();
    leaveEditMode();
    if (!sql_.blobsApart())
        fail(QStringLiteral("Table '%1' keeps no blob table").arg(name_));
    const QString number = SqlText::quoted(def_.fields[std::size_t(fieldIndex(field))].name);
    // A blob is keyed by a whole number: a row whose ID is anything else
    // (another client's doing) has none.
    std::vector<std::pair<std::int64_t, std::optional<double>>> numbers;
    {
        Statement &rows = db_.statement(
            sql_.select(QStringLiteral("ID, ") + number, QStringLiteral(" WHERE typeof(ID) = 'integer'"), QString()),
            name_);
        ResetGuard reset(rows);
        while (rows.step())
            numbers.emplace_back(rows.toInt64(0), rows.isNull(1) ? std::nullopt : std::optional(rows.toDouble(1)));
    }
    std::sort(numbers.begin(), numbers.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    Statement &blobs = db_.statement(sql_.blobsById(), name_);
    ResetGuard reset(blobs);
    auto row = numbers.cbegin();
    while (blobs.step()) {
        const std::int64_t id = blobs.toInt64(0);
        while (row != numbers.cend() && row->first < id)
            ++row;
        if (row == numbers.cend())
            break;
        if (row->first != id)
            continue;
        int size = 0;
        const char *data = blobs.blobData(1, size);
        visit(IdBlob{id, row->second, data, size, std::size_t(row - numbers.cbegin()) + 1, numbers.size()});
    }
}

QString Table::textById(const QString &field, std::int64_t id)
{
    checkOpen();
    Statement &query = db_.statement(sql_.select(SqlText::quoted(def_.fields[std::size_t(fieldIndex(field))].name),
                                                 QStringLiteral(" WHERE ID = ?"), QString()),
                                     name_);
    ResetGuard reset(query);
    query.bind(1, id);
    return query.step() ? query.toText(0) : QString();
}

void Table::scan(const QStringList &fields, const std::function<void(const Statement &)> &visit)
{
    checkOpen();
    leaveEditMode();
    ensureList();
    QStringList columns;
    bool blobs = false;
    for (const QString &field : fields) {
        const FieldDef &def = def_.fields[std::size_t(fieldIndex(field))];
        columns << SqlText::quoted(def.name);
        blobs = blobs || def.kind == FieldKind::Blob;
    }
    list_.scan(columns, blobs, visit);
    list_.setPos(list_.size() - 1);
}

} // namespace store
