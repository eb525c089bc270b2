// A table's cursor: open and close, the order and the filter, the current
// row among the visible rows, and the edit buffer posted to the rows.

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

} // namespace store
