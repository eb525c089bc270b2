#include "store/Table.h"

#include "chlist/Layout.h"
#include "store/Error.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <utility>
#include <limits>

namespace store {

namespace {

double roundHalfEven(double v)
{
    return std::nearbyint(v); // the default rounding mode rounds a half to the even neighbour
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// A string value cut to the field's size. Names come from an 8-bit code
// page, so the size counts characters.
QString cutToField(const QString &value)
{
    const auto limit = qsizetype(chlist::kNameFieldSize);
    if (value.size() <= limit)
        return value;
    qsizetype units = 0;
    for (qsizetype chars = 0; chars < limit && units < value.size(); ++chars)
        units += (value[units].isHighSurrogate() && units + 1 < value.size()) ? 2 : 1;
    return value.left(units);
}

} // namespace

std::int64_t toInteger(double value)
{
    const double r = roundHalfEven(value);
    if (!(r > double(std::numeric_limits<std::int64_t>::min())))
        return std::numeric_limits<std::int64_t>::min();
    if (!(r < double(std::numeric_limits<std::int64_t>::max())))
        return std::numeric_limits<std::int64_t>::max();
    return std::int64_t(r);
}

Table::Table(Database &db, const TableDef &def, const QString &name, const QString &indexName)
    : db_(db), def_(def), name_(name), indexName_(indexName), pending_(def.fields.size())
{
    QStringList plain, inserted;
    for (std::size_t i = 0; i < def_.fields.size(); ++i) {
        const FieldDef &field = def_.fields[i];
        if (field.kind != FieldKind::Blob) {
            plainFields_.push_back(int(i));
            plain << quoted(field.name);
        }
        if (field.kind != FieldKind::AutoInc || !def_.clusterField.isEmpty())
            inserted << quoted(field.name);
    }
    if (!def_.keyColumn.isEmpty())
        inserted << quoted(def_.keyColumn);
    if (!def_.clusterField.isEmpty()) {
        inserted << QStringLiteral("rowid");
        clusterIndex_ = def_.fieldIndex(def_.clusterField);
    }
    selectRowSql_ = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(plain.join(QLatin1Char(',')), def_.qualified());
    insertSql_ = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(def_.qualified(), inserted.join(QLatin1Char(',')),
                          QStringList(inserted.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    db_.setFileOf(name_, def_.fileName);
    db_.onRollback([this] { invalidate(); });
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
    if (state_ == State::Browse)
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

void Table::invalidate()
{
    bulkNextId_.reset();
    insertId_.reset();
    state_ = State::Browse;
    std::fill(pending_.begin(), pending_.end(), std::nullopt);
    cachedId_.reset();
    stale_ = true;
    ++dataGeneration_;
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
    ids_.clear();
    cachedId_.reset();
    eof_ = true;
    pos_ = 0;
    ++layoutGeneration_;
}

void Table::empty()
{
    db_.ensureOpen(name_);
    cancel();
    db_.statement(QStringLiteral("DELETE FROM ") + def_.qualified(), name_).run();
    ++dataGeneration_;
    cachedId_.reset();
    if (open_)
        reload(true);
}

// --- order and filter ---------------------------------------------------

void Table::setIndexName(const QString &name)
{
    if (name == indexName_)
        return;
    if (!name.isEmpty() && !findIndex(name))
        fail(QStringLiteral("Index '%1' not found").arg(name));
    if (open_) {
        leaveEditMode();
        ensureList();
        keepId_ = currentId();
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

bool Table::affectsList(int field) const
{
    if (def_.fields[std::size_t(field)].name == def_.keySource)
        return true;
    if (filtered_)
        for (const Comparison &c : filter_.comparisons)
            if (c.field == field || c.otherField == field)
                return true;
    return false;
}

// --- the list of visible rows -------------------------------------------

void Table::repairKeys()
{
    if (def_.keyColumn.isEmpty())
        return;
    Statement &missing = db_.statement(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %3 IS NULL")
                                           .arg(quoted(def_.keySource), def_.qualified(),
                                                quoted(def_.keyColumn)),
                                       name_);
    std::vector<std::pair<std::int64_t, QString>> rows;
    while (missing.step())
        rows.emplace_back(missing.toInt64(0), missing.toText(1));
    missing.reset();
    if (rows.empty())
        return;
    Transaction transaction(db_, name_);
    Statement &update = db_.statement(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                                          .arg(def_.qualified(), quoted(def_.keyColumn)),
                                      name_);
    for (const auto &[id, text] : rows)
        update.bind(1, sortKey(text)).bind(2, id).run();
    transaction.commit();
}

void Table::reload(bool toFirst)
{
    stale_ = true;
    if (toFirst)
        keepId_.reset();
    ensureList();
    if (toFirst)
        pos_ = 0;
    eof_ = ids_.empty();
}

QString Table::selectSql(const QString &columns) const
{
    const IndexDef *index = findIndex(indexName_);
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columns, def_.qualified());
    if (filtered_)
        sql += filter_.whereSql(def_);
    return sql + QStringLiteral(" ORDER BY ") + (index ? index->orderBy : QStringLiteral("ID"));
}

void Table::bindFilter(Statement &statement) const
{
    if (!filtered_)
        return;
    const std::vector<double> values = filter_.values();
    for (std::size_t i = 0; i < values.size(); ++i)
        statement.bind(int(i + 1), values[i]);
}

void Table::scan(const QStringList &fields, const std::function<void(const Statement &)> &visit)
{
    checkOpen();
    leaveEditMode();
    ensureList();
    QStringList columns;
    for (const QString &field : fields)
        columns << quoted(def_.fields[std::size_t(fieldIndex(field))].name);
    Statement &query = db_.statement(selectSql(columns.join(QLatin1Char(','))), name_);
    bindFilter(query);
    try {
        while (query.step())
            visit(query);
    } catch (...) {
        query.reset();
        throw;
    }
    query.reset();
    pos_ = ids_.empty() ? 0 : int(ids_.size()) - 1;
    eof_ = true;
}

void Table::beginBulkLoad()
{
    db_.exec(def_.dropIndexSql, name_);
    if (!def_.clusterField.isEmpty()) {
        bulkNextId_.reset();
        bulkNextId_ = nextId(); // nobody else writes inside the transaction
    }
}

void Table::endBulkLoad()
{
    bulkNextId_.reset();
    db_.exec(def_.indexSql, name_);
}

void Table::ensureList()
{
    if (!stale_ || !open_)
        return;
    repairKeys();
    Statement &query = db_.statement(selectSql(QStringLiteral("rowid")), name_);
    bindFilter(query);
    ids_.clear();
    while (query.step())
        ids_.push_back(query.toInt64(0));
    query.reset();
    stale_ = false;
    ++layoutGeneration_;

    if (keepId_) {
        const auto it = std::find(ids_.begin(), ids_.end(), *keepId_);
        if (it != ids_.end())
            pos_ = int(it - ids_.begin());
        keepId_.reset();
    }
    pos_ = ids_.empty() ? 0 : std::clamp(pos_, 0, int(ids_.size()) - 1);
}

std::optional<std::int64_t> Table::currentId()
{
    if (!open_)
        return std::nullopt;
    ensureList();
    if (ids_.empty())
        return std::nullopt;
    return ids_[std::size_t(pos_)];
}

// --- the walk -----------------------------------------------------------

void Table::first()
{
    checkOpen();
    leaveEditMode();
    ensureList();
    pos_ = 0;
    eof_ = ids_.empty();
}

void Table::next()
{
    checkOpen();
    leaveEditMode();
    ensureList();
    if (pos_ + 1 < int(ids_.size())) {
        ++pos_;
        eof_ = false;
    } else {
        eof_ = true;
    }
}

int Table::recordCount()
{
    if (!open_)
        return 0;
    ensureList();
    return int(ids_.size()) + (state_ == State::Insert ? 1 : 0);
}

int Table::recNo()
{
    if (!open_)
        return -1;
    ensureList();
    if (state_ == State::Insert)
        return insertRow();
    return ids_.empty() ? -1 : pos_;
}

int Table::insertRow() const
{
    return std::clamp(insertPos_, 0, int(ids_.size()));
}

void Table::moveTo(int row)
{
    checkOpen();
    ensureList();
    if (state_ == State::Insert) {
        // The rows shown after the pending row sit one place further down.
        const int pending = insertRow();
        if (row == pending)
            return;
        const int listed = row < pending ? row : row - 1;
        std::optional<std::int64_t> target;
        if (listed >= 0 && listed < int(ids_.size()))
            target = ids_[std::size_t(listed)];
        leaveEditMode();
        if (stale_) {
            // Posted: the new row took its place in the order; the cursor
            // goes to the row the user moved to.
            keepId_ = target;
            ensureList();
        } else {
            pos_ = std::clamp(listed, 0, std::max(0, int(ids_.size()) - 1));
        }
        eof_ = ids_.empty();
        return;
    }
    leaveEditMode();
    ensureList();
    if (ids_.empty())
        return;
    pos_ = std::clamp(row, 0, int(ids_.size()) - 1);
    eof_ = false;
}

bool Table::modified() const
{
    return std::any_of(pending_.begin(), pending_.end(), [](const auto &value) { return value.has_value(); });
}

void Table::leaveEditMode()
{
    if (state_ == State::Browse)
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
    std::fill(pending_.begin(), pending_.end(), std::nullopt);
    insertPos_ = pos_; // the new row shows before the current one
    state_ = State::Insert;
    ++layoutGeneration_;
}

void Table::edit()
{
    checkOpen();
    if (state_ != State::Browse)
        return;
    if (!currentId()) {
        insert();
        return;
    }
    std::fill(pending_.begin(), pending_.end(), std::nullopt);
    state_ = State::Edit;
}

void Table::cancel()
{
    if (state_ == State::Insert)
        ++layoutGeneration_; // the pending row leaves the grid
    insertId_.reset();
    state_ = State::Browse;
    std::fill(pending_.begin(), pending_.end(), std::nullopt);
}

QString Table::updateSql(std::uint32_t fieldMask, bool withKey)
{
    const std::uint64_t cacheKey = (std::uint64_t(fieldMask) << 1) | (withKey ? 1u : 0u);
    auto it = updateSql_.find(cacheKey);
    if (it != updateSql_.end())
        return *it;
    QStringList sets;
    for (std::size_t i = 0; i < def_.fields.size(); ++i)
        if (fieldMask & (1u << i))
            sets << quoted(def_.fields[i].name) + QStringLiteral(" = ?");
    if (withKey)
        sets << quoted(def_.keyColumn) + QStringLiteral(" = ?");
    return *updateSql_.insert(cacheKey, QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                                            .arg(def_.qualified(), sets.join(QStringLiteral(", "))));
}

void Table::post()
{
    checkOpen();
    if (state_ == State::Browse)
        return;
    const bool inserting = state_ == State::Insert;
    // An insert binds every column, so that one statement serves all inserts;
    // an update sets the fields that were written.
    std::vector<const QVariant *> values;
    std::uint32_t fieldMask = 0;
    bool listChanges = inserting;
    std::optional<QString> key;
    static const QVariant empty;
    std::int64_t newId = 0;
    QVariant idValue;
    for (std::size_t i = 0; i < def_.fields.size(); ++i) {
        const FieldDef &field = def_.fields[i];
        if (field.kind == FieldKind::AutoInc) {
            if (inserting && !def_.clusterField.isEmpty()) {
                newId = nextId();
                idValue = QVariant(double(newId));
                values.push_back(&idValue);
            }
            continue;
        }
        if (!inserting && !pending_[i])
            continue;
        const QVariant &v = pending_[i] ? *pending_[i] : empty;
        values.push_back(&v);
        fieldMask |= 1u << i;
        if (!def_.keyColumn.isEmpty() && field.name == def_.keySource && (inserting || pending_[i]))
            key = sortKey(v.toString());
        if (pending_[i] && affectsList(int(i)))
            listChanges = true;
    }
    if (values.empty()) {
        cancel();
        return;
    }
    const std::int64_t editedId = inserting ? 0 : *currentId();
    Statement &statement = db_.statement(inserting ? insertSql_ : updateSql(fieldMask, key.has_value()), name_);
    int i = 1;
    for (const QVariant *v : values) {
        if (!v->isValid())
            statement.bindNull(i);
        else if (v->typeId() == QMetaType::Double)
            statement.bind(i, v->toDouble());
        else if (v->typeId() == QMetaType::QByteArray)
            statement.bind(i, v->toByteArray());
        else
            statement.bind(i, v->toString());
        ++i;
    }
    if (key)
        statement.bind(i++, *key);
    if (inserting && clusterIndex_ >= 0) {
        const QVariant &cluster = pending_[std::size_t(clusterIndex_)].value_or(empty);
        const double value = cluster.isValid() ? cluster.toDouble() : 0;
        const std::int64_t high = value >= 0 && value <= 0xFFFF ? std::int64_t(value) : 0;
        statement.bind(i, (high << 32) | newId);
    }
    if (!inserting)
        statement.bind(i, editedId);
    statement.run();

    const std::int64_t id = inserting ? db_.lastInsertId() : editedId;
    state_ = State::Browse;
    insertId_.reset();
    std::fill(pending_.begin(), pending_.end(), std::nullopt);
    if (cachedId_ == id)
        cachedId_.reset();
    ++dataGeneration_;
    if (listChanges) {
        // The posted row takes its place in the order; the cursor stays on it.
        stale_ = true;
        keepId_ = id;
    }
}

std::int64_t Table::bulkNextId()
{
    if (!bulkNextId_)
        fail(QStringLiteral("Not in a bulk load"));
    return *bulkNextId_;
}

void Table::setInsertId(std::int64_t id)
{
    checkEditing();
    if (state_ != State::Insert || !bulkNextId_)
        fail(QStringLiteral("Field 'ID' cannot be modified"));
    insertId_ = id;
    bulkNextId_ = std::max(*bulkNextId_, id + 1);
}

std::int64_t Table::nextId()
{
    if (insertId_)
        return *std::exchange(insertId_, std::nullopt);
    if (bulkNextId_)
        return (*bulkNextId_)++;
    Statement &max = db_.statement(QStringLiteral("SELECT coalesce(max(ID), 0) + 1 FROM ") + def_.qualified(), name_);
    max.step();
    const std::int64_t id = max.toInt64(0);
    max.reset();
    return id;
}

void Table::deleteRecord()
{
    checkOpen();
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    cancel();
    const auto id = currentId();
    if (!id)
        fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    db_.statement(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(def_.qualified()), name_)
        .bind(1, *id)
        .run();
    cachedId_.reset();
    ++dataGeneration_;
    stale_ = true; // the next row takes the deleted one's place
}

// --- field writes -------------------------------------------------------

void Table::setValue(int field, const QVariant &value)
{
    checkEditing();
    if (def_.fields[std::size_t(field)].kind == FieldKind::AutoInc)
        fail(QStringLiteral("Field '%1' cannot be modified").arg(def_.fields[std::size_t(field)].name));
    pending_[std::size_t(field)] = value;
}

void Table::setString(const QString &field, const QString &value)
{
    setValue(fieldIndex(field), cutToField(value));
}

void Table::setInteger(const QString &field, std::int64_t value)
{
    setValue(fieldIndex(field), double(value));
}

void Table::setNull(const QString &field)
{
    setValue(fieldIndex(field), QVariant());
}

void Table::setBlob(const QString &field, const QByteArray &value)
{
    setValue(fieldIndex(field), value);
}

void Table::setText(const QString &field, const QString &text)
{
    const int index = fieldIndex(field);
    const FieldDef &def = def_.fields[std::size_t(index)];
    if (def.kind != FieldKind::Number) {
        setValue(index, def.kind == FieldKind::String ? QVariant(cutToField(text)) : QVariant(text));
        return;
    }
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        setValue(index, QVariant());
        return;
    }
    bool ok = false;
    double number = QLocale::c().toDouble(trimmed, &ok);
    if (!ok)
        number = QLocale::system().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(number))
        fail(QStringLiteral("'%1' is not a valid floating point value for field '%2'")
                 .arg(trimmed, def.name));
    if (def.hasRange) {
        const double rounded = roundHalfEven(number);
        if (rounded < def.minValue || rounded > def.maxValue)
            throw Error(QStringLiteral("Значение %1 не подходит для поля '%2': допустимы целые числа "
                                       "от %3 до %4")
                            .arg(trimmed, def.name, QString::number(def.minValue),
                                 QString::number(def.maxValue)));
    }
    setValue(index, number);
}

// --- field reads --------------------------------------------------------

std::vector<QVariant> Table::loadRow(std::int64_t id)
{
    Statement &select = db_.statement(selectRowSql_, name_);
    select.bind(1, id);
    std::vector<QVariant> row(def_.fields.size());
    if (select.step()) {
        for (std::size_t c = 0; c < plainFields_.size(); ++c) {
            const int i = plainFields_[c];
            if (select.isNull(int(c)))
                continue;
            switch (def_.fields[std::size_t(i)].kind) {
            case FieldKind::AutoInc:
                row[std::size_t(i)] = qint64(select.toInt64(int(c)));
                break;
            case FieldKind::Number:
                row[std::size_t(i)] = select.toDouble(int(c));
                break;
            default:
                row[std::size_t(i)] = select.toText(int(c));
                break;
            }
        }
    }
    select.reset();
    return row;
}

const std::vector<QVariant> &Table::currentRow()
{
    const auto id = currentId();
    if (!id) {
        cachedRow_.assign(def_.fields.size(), QVariant());
        cachedId_.reset();
        return cachedRow_;
    }
    if (cachedId_ != id) {
        cachedRow_ = loadRow(*id);
        cachedId_ = id;
    }
    return cachedRow_;
}

QVariant Table::value(int field)
{
    if (state_ != State::Browse && pending_[std::size_t(field)])
        return *pending_[std::size_t(field)];
    if (state_ == State::Insert)
        return QVariant();
    return currentRow()[std::size_t(field)];
}

std::int64_t Table::asInteger(const QString &field)
{
    const QVariant v = value(fieldIndex(field));
    if (!v.isValid())
        return 0;
    return toInteger(v.toDouble());
}

QString Table::textOf(const QVariant &value, FieldKind kind)
{
    if (!value.isValid())
        return QString();
    if (kind == FieldKind::Number)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

QString Table::asText(const QString &field)
{
    const int index = fieldIndex(field);
    return textOf(value(index), def_.fields[std::size_t(index)].kind);
}

QByteArray Table::blob(const QString &field)
{
    const int index = fieldIndex(field);
    if (def_.fields[std::size_t(index)].kind != FieldKind::Blob)
        return value(index).toByteArray();
    if (state_ != State::Browse && pending_[std::size_t(index)])
        return pending_[std::size_t(index)]->toByteArray();
    const auto id = currentId();
    if (!id || state_ == State::Insert)
        return QByteArray();
    Statement &select = db_.statement(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                                          .arg(quoted(def_.fields[std::size_t(index)].name),
                                               def_.qualified()),
                                      name_);
    select.bind(1, *id);
    QByteArray result;
    if (select.step())
        result = select.toBlob(0);
    select.reset();
    return result;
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
    if (state_ == State::Insert) {
        const int pending = insertRow();
        if (row == pending) {
            std::vector<QVariant> values(def_.fields.size());
            for (int i : plainFields_)
                values[std::size_t(i)] = value(i);
            return values;
        }
        if (row > pending)
            --row;
    }
    if (row < 0 || row >= int(ids_.size()))
        return std::vector<QVariant>(def_.fields.size());
    if (row == pos_ && state_ == State::Edit) {
        std::vector<QVariant> values(def_.fields.size());
        for (int i : plainFields_)
            values[std::size_t(i)] = value(i);
        return values;
    }
    return loadRow(ids_[std::size_t(row)]);
}

} // namespace store
