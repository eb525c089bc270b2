/*
 * Keeps one optional value per table field while a row is edited or inserted, and converts values
 * between text, numbers and stored form. begin() empties the slots and sets the state, set() fills
 * one slot and refuses while browsing, and clear() drops everything again. Text typed by the user
 * goes through setText(), which cuts or parses it before handing it to set(). Failures are thrown
 * as store::Error.
 */
#include "store/EditBuffer.h"

#include "chlist/Layout.h"
#include "store/Error.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace store {

namespace {

double roundHalfEven(double v)
{
    return std::nearbyint(v); // the default rounding mode rounds a half to the even neighbour
}

} // namespace

std::int64_t toInteger(double value)
{
    const double r = roundHalfEven(value);
    // Written as a negated comparison so that NaN, which compares false with everything, also ends
    // here instead of reaching the cast, where it would be undefined behaviour.
    if (!(r > double(std::numeric_limits<std::int64_t>::min())))
        return std::numeric_limits<std::int64_t>::min();
    // As a double the 64-bit maximum rounds up to 2^63, which no longer fits, so r must be
    // strictly below it to be cast.
    if (!(r < double(std::numeric_limits<std::int64_t>::max())))
        return std::numeric_limits<std::int64_t>::max();
    return std::int64_t(r);
}

// Names come from an 8-bit code page, so the size counts characters.
QString cutToField(const QString &value)
{
    const auto limit = qsizetype(chlist::kNameFieldSize);
    if (value.size() <= limit)
        return value;
    // A surrogate pair is two units but one character: 33 units holding one pair are 32 characters
    // and stay whole, and a pair is never split.
    qsizetype units = 0;
    for (qsizetype chars = 0; chars < limit && units < value.size(); ++chars)
        units += (value[units].isHighSurrogate() && units + 1 < value.size()) ? 2 : 1;
    return value.left(units);
}

QString textOf(const QVariant &value, FieldKind kind)
{
    if (!value.isValid())
        return QString();
    if (kind == FieldKind::Number)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

// Only a reference to `def` is kept, so the table definition must outlive the buffer.
EditBuffer::EditBuffer(const TableDef &def, const QString &owner) : def_(def), owner_(owner), values_(def.fields.size())
{
}

void EditBuffer::fail(const QString &message) const
{
    throw Error(owner_ + QStringLiteral(": ") + message);
}

void EditBuffer::begin(State state)
{
    std::fill(values_.begin(), values_.end(), std::nullopt);
    state_ = state;
}

void EditBuffer::clear()
{
    begin(State::Browse);
}

bool EditBuffer::modified() const
{
    return std::any_of(values_.begin(), values_.end(), [](const auto &value) { return value.has_value(); });
}

void EditBuffer::set(int field, const QVariant &value)
{
    if (state_ == State::Browse)
        fail(QStringLiteral("Dataset not in edit or insert mode"));
    const FieldDef &def = def_.fields[std::size_t(field)];
    if (def.kind == FieldKind::AutoInc)
        fail(QStringLiteral("Field '%1' cannot be modified").arg(def.name));
    // An invalid QVariant still fills the slot, so an emptied field counts as written and
    // modified() returns true for it.
    values_[std::size_t(field)] = value;
}

void EditBuffer::setText(int field, const QString &text)
{
    const FieldDef &def = def_.fields[std::size_t(field)];
    if (def.kind != FieldKind::Number) {
        set(field, def.kind == FieldKind::String ? QVariant(cutToField(text)) : QVariant(text));
        return;
    }
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        set(field, QVariant());
        return;
    }
    bool ok = false;
    // The C locale goes first, so 2.5 reads the same on every system; the system's own format is
    // only the fallback.
    double number = QLocale::c().toDouble(trimmed, &ok);
    if (!ok)
        number = QLocale::system().toDouble(trimmed, &ok);
    // A ranged field holds whole numbers only: the file keeps a 16-bit
    // integer, so a fraction typed here would show one number and save
    // another. What is wrong is said in the user's words.
    if (def.hasRange) {
        if (!ok || !std::isfinite(number) || number != std::floor(number) || number < def.minValue
            || number > def.maxValue)
            throw Error(QStringLiteral("Значение %1 не подходит для поля «%2»: допустимы целые числа "
                                       "от %3 до %4")
                            .arg(trimmed, def.title.isEmpty() ? def.name : def.title, QString::number(def.minValue),
                                 QString::number(def.maxValue)));
    }
    if (!ok || !std::isfinite(number))
        fail(QStringLiteral("'%1' is not a valid floating point value for field '%2'").arg(trimmed, def.name));
    set(field, number);
}

} // namespace store
