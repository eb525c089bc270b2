#include "store/Table.h"

#include "store/Error.h"

#include <algorithm>

namespace store {

Table::Table(Database &db, const TableDef &def, const QString &name, const QString &indexName)
    : db_(db), def_(def), name_(name), sql_(def), context_{db, def, sql_, name}, rows_(context_),
      images_(context_, rows_), log_(context_, rows_), list_(context_), buffer_(def, name), indexName_(indexName)
{
    db_.setFileOf(name_, def_.fileName);
    rollbackListener_ = db_.onRollback([this] { invalidate(); });
}

Table::~Table()
{
    db_.removeRollbackListener(rollbackListener_);
}

void Table::fail(const QString &message) const
{
    throw Error(name_ + QStringLiteral(": ") + message);
}

void Table::checkOpen() const
{
    if (!open_)
        fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void Table::checkEditing() const
{
    checkOpen();
    if (state() == State::Browse)
        fail(QStringLiteral("Dataset not in edit or insert mode"));
}

int Table::fieldIndex(const QString &field) const
{
    const int index = def_.fieldIndex(field);
    if (index < 0)
        fail(QStringLiteral("Field '%1' not found").arg(field));
    return index;
}

const IndexDef *Table::findIndex(const QString &name) const
{
    for (const IndexDef &index : def_.indexes)
        if (index.name.compare(name, Qt::CaseInsensitive) == 0)
            return &index;
    return nullptr;
}

// After a rollback nothing the cursor holds can be trusted.
void Table::invalidate()
{
    buffer_.clear();
    cachedId_.reset();
    list_.invalidate();
    ++dataGeneration_;
}

void Table::write(const std::function<void()> &change)
{
    if (!list_.keysMissing()) {
        change();
        return;
    }
    // Part of the caller's transaction, if any: the keys and the change
    // stand or fall together with what else it writes.
    Transaction transaction = Transaction::joinOrBegin(db_, name_, def_);
    rows_.repairKeys();
    change();
    transaction.commit();
    list_.invalidate(list_.current());
}

// --- open, close, empty -------------------------------------------------

void Table::open()
{
    if (open_)
        return;
    db_.ensureOpen(name_);
    if (!filterParsed_) {
        filter_ = Filter::parse(filterText_, def_, name_);
        filterParsed_ = true;
    }
    open_ = true;
    reload(true);
}

void Table::close()
{
    if (!open_)
        return;
    cancel();
    open_ = false;
    list_.clear();
    cachedId_.reset();
    ++layoutGeneration_;
}

void Table::empty()
{
    db_.ensureOpen(name_);
    cancel();
    rows_.removeAll();
    ++dataGeneration_;
    cachedId_.reset();
    if (open_)
        reload(true);
}

void Table::refresh()
{
    cancel();
    cachedId_.reset();
    ++dataGeneration_;
    if (open_)
        reload(true);
}

// --- order and filter ---------------------------------------------------

void Table::applyView()
{
    list_.setOrder(findIndex(indexName_));
    list_.setFilter(filtered_ ? &filter_ : nullptr);
}

void Table::reload(bool toFirst)
{
    applyView();
    list_.invalidate();
    if (toFirst)
        list_.forgetPosition();
    ensureList();
}

void Table::ensureList()
{
    if (open_ && list_.ensure())
        ++layoutGeneration_;
}

void Table::setIndexName(const QString &name)
{
    if (name == indexName_)
        return;
    if (!name.isEmpty() && !findIndex(name))
        fail(QStringLiteral("Index '%1' not found").arg(name));
    if (open_) {
        leaveEditMode();
        // The current row stays current, at its place in the new order.
        list_.invalidate(currentId());
    }
    indexName_ = name;
    if (open_)
        reload(false);
}

void Table::setFilter(const QString &text)
{
    if (text == filterText_)
        return;
    if (open_) {
        leaveEditMode();
        filter_ = Filter::parse(text, def_, name_); // a rejected text leaves the old filter
        filterParsed_ = true;
    } else {
        filterParsed_ = false;
    }
    filterText_ = text;
    if (open_ && filtered_)
        reload(true);
}

void Table::setFiltered(bool on)
{
    if (open_)
        leaveEditMode();
    filtered_ = on;
    if (open_)
        reload(true);
}

namespace {

// Whether `expression` names column `name` as a whole word.
bool mentions(const QString &expression, const QString &name)
{
    const auto wordChar = [&](qsizetype at) {
        return at >= 0 && at < expression.size()
               && (expression[at].isLetterOrNumber() || expression[at] == QLatin1Char('_'));
    };
    for (qsizetype at = expression.indexOf(name); at >= 0; at = expression.indexOf(name, at + 1))
        if (!wordChar(at - 1) && !wordChar(at + name.size()))
            return true;
    return false;
}

} // namespace

bool Table::affectsList(int field) const
{
    const QString &name = def_.fields[std::size_t(field)].name;
    if (name == def_.keySource)
        return true;
    // The order's columns are column names or expressions over them.
    if (const IndexDef *order = findIndex(indexName_))
        for (const QString &column : order->columns)
            if (mentions(column, name))
                return true;
    if (filtered_)
        for (const Comparison &c : filter_.comparisons)
            if (c.field == field || c.otherField == field)
                return true;
    return false;
}

std::optional<std::int64_t> Table::currentId()
{
    if (!open_)
        return std::nullopt;
    ensureList();
    return list_.current();
}

// --- the walk -----------------------------------------------------------

void Table::first()
{
    checkOpen();
    leaveEditMode();
    ensureList();
    list_.setPos(0);
}

int Table::recordCount()
{
    if (!open_)
        return 0;
    ensureList();
    return list_.size() + (state() == State::Insert ? 1 : 0);
}

int Table::recNo()
{
    if (!open_)
        return -1;
    ensureList();
    if (state() == State::Insert)
        return insertRow();
    return list_.empty() ? -1 : list_.pos();
}

int Table::insertRow() const
{
    return std::clamp(insertPos_, 0, list_.size());
}

void Table::moveTo(int row)
{
    checkOpen();
    ensureList();
    if (state() == State::Insert) {
        // The rows shown after the pending row sit one place further down.
        const int pending = insertRow();
        if (row == pending)
            return;
        const int listed = row < pending ? row : row - 1;
        std::optional<std::int64_t> target;
        if (listed >= 0 && listed < list_.size())
            target = list_.at(listed);
        leaveEditMode();
        if (list_.stale()) {
            // Posted: the new row took its place in the order; the cursor
            // goes to the row the user moved to.
            list_.invalidate(target);
            ensureList();
        } else {
            list_.setPos(listed);
        }
        return;
    }
    leaveEditMode();
    ensureList();
    if (list_.empty())
        return;
    list_.setPos(row);
}

void Table::leaveEditMode()
{
    if (state() == State::Browse)
        return;
    if (modified())
        post();
    else
        cancel();
}

// --- editing ------------------------------------------------------------

void Table::insert()
{
    checkOpen();
    leaveEditMode();
    buffer_.begin(State::Insert);
    insertPos_ = list_.pos(); // the new row shows before the current one
    ++layoutGeneration_;
}

void Table::edit()
{
    checkOpen();
    if (state() != State::Browse)
        return;
    if (!currentId()) {
        insert();
        return;
    }
    buffer_.begin(State::Edit);
}

void Table::cancel()
{
    if (state() == State::Insert)
        ++layoutGeneration_; // the pending row leaves the grid
    buffer_.clear();
}

void Table::post()
{
    checkOpen();
    if (state() == State::Browse)
        return;
    const bool inserting = state() == State::Insert;
    if (!inserting && !modified()) {
        cancel();
        return;
    }
    bool listChanges = inserting;
    for (std::size_t i = 0; i < def_.fields.size(); ++i)
        if (buffer_.written(int(i)) && affectsList(int(i)))
            listChanges = true;
    std::int64_t id = inserting ? 0 : *currentId();
    write([&] {
        if (inserting)
            id = rows_.insert(buffer_);
        else
            rows_.update(id, buffer_);
    });
    buffer_.clear();
    if (cachedId_ == id)
        cachedId_.reset();
    ++dataGeneration_;
    if (listChanges)
        list_.invalidate(id); // the posted row takes its place in the order; the cursor stays on it
}

void Table::deleteRecord()
{
    checkOpen();
    if (state() == State::Insert) {
        cancel();
        return;
    }
    cancel();
    const auto id = currentId();
    if (!id)
        fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    write([&] { rows_.remove(*id); });
    cachedId_.reset();
    ++dataGeneration_;
    list_.invalidate(); // the next row takes the deleted one's place
}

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

// --- field writes -------------------------------------------------------

void Table::setString(const QString &field, const QString &value)
{
    const int index = fieldIndex(field);
    checkEditing();
    buffer_.setString(index, value);
}

void Table::setInteger(const QString &field, std::int64_t value)
{
    const int index = fieldIndex(field);
    checkEditing();
    buffer_.set(index, double(value));
}

void Table::setNull(const QString &field)
{
    const int index = fieldIndex(field);
    checkEditing();
    buffer_.set(index, QVariant());
}

void Table::setBlob(const QString &field, const QByteArray &value)
{
    const int index = fieldIndex(field);
    checkEditing();
    buffer_.set(index, value);
}

void Table::setText(const QString &field, const QString &text)
{
    const int index = fieldIndex(field);
    checkOpen();
    buffer_.setText(index, text);
}

// --- field reads --------------------------------------------------------

const std::vector<QVariant> &Table::currentRow()
{
    const auto id = currentId();
    if (!id) {
        cachedRow_.assign(def_.fields.size(), QVariant());
        cachedId_.reset();
        return cachedRow_;
    }
    if (cachedId_ != id) {
        cachedRow_ = rows_.load(*id);
        cachedId_ = id;
    }
    return cachedRow_;
}

QVariant Table::value(int field)
{
    if (buffer_.editing() && buffer_.written(field))
        return *buffer_.written(field);
    if (state() == State::Insert)
        return QVariant();
    return currentRow()[std::size_t(field)];
}

std::vector<QVariant> Table::bufferedRow()
{
    std::vector<QVariant> values(def_.fields.size());
    for (int i : sql_.plainFields())
        values[std::size_t(i)] = value(i);
    return values;
}

std::int64_t Table::asInteger(const QString &field)
{
    const QVariant v = value(fieldIndex(field));
    if (!v.isValid())
        return 0;
    return toInteger(v.toDouble());
}

QString Table::asText(const QString &field)
{
    const int index = fieldIndex(field);
    return store::textOf(value(index), def_.fields[std::size_t(index)].kind);
}

QByteArray Table::blob(const QString &field)
{
    const int index = fieldIndex(field);
    if (def_.fields[std::size_t(index)].kind != FieldKind::Blob)
        return value(index).toByteArray();
    if (buffer_.editing() && buffer_.written(index))
        return buffer_.written(index)->toByteArray();
    const auto id = currentId();
    if (!id || state() == State::Insert)
        return QByteArray();
    return rows_.blob(*id, index);
}

bool Table::isNull(const QString &field)
{
    const int index = fieldIndex(field);
    if (def_.fields[std::size_t(index)].kind == FieldKind::Blob)
        return blob(field).isNull();
    return !value(index).isValid();
}

std::vector<QVariant> Table::rowValues(int row)
{
    if (!open_)
        return std::vector<QVariant>(def_.fields.size());
    ensureList();
    if (state() == State::Insert) {
        const int pending = insertRow();
        if (row == pending)
            return bufferedRow();
        if (row > pending)
            --row;
    }
    if (row < 0 || row >= list_.size())
        return std::vector<QVariant>(def_.fields.size());
    if (row == list_.pos() && state() == State::Edit)
        return bufferedRow();
    return rows_.load(list_.at(row));
}

} // namespace store
