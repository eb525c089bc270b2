#pragma once
// The edit buffer of a table cursor: the values written to the row being
// edited or inserted, before they are posted, and the parsing of values as
// typed into a grid cell.

#include "store/Schema.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <vector>

namespace store {

// A number read as an integer: rounded to the nearest, a half to the even
// neighbour, and held within the range of the result.
std::int64_t toInteger(double value);
// A string value cut to the name fields' size of 32 characters.
QString cutToField(const QString &value);
// A field's value as text: a number in its shortest form with up to 15
// significant digits; empty for an empty field.
QString textOf(const QVariant &value, FieldKind kind);

class EditBuffer {
public:
    enum class State { Browse, Edit, Insert };

    // `owner` names the table component in messages.
    EditBuffer(const TableDef &def, const QString &owner);
    // The one buffer of a table cursor: never copied.
    EditBuffer(const EditBuffer &) = delete;
    EditBuffer &operator=(const EditBuffer &) = delete;

    State state() const { return state_; }
    bool editing() const { return state_ != State::Browse; }
    // Starts editing or inserting with nothing written yet.
    void begin(State state);
    // Back to browsing; what was written is dropped.
    void clear();
    // Something was written since begin().
    bool modified() const;

    // What was written to a field; nothing when it was not written.
    const std::optional<QVariant> &written(int field) const { return values_[std::size_t(field)]; }

    // Writes a value as it is (an invalid QVariant empties the field).
    // Throws when not editing, or for a field the table sets itself.
    void set(int field, const QVariant &value);
    void setString(int field, const QString &value) { set(field, cutToField(value)); }
    // A value as typed into a grid cell: text cut to the field size, a
    // number parsed and range-checked; an empty text clears the field.
    void setText(int field, const QString &text);

private:
    [[noreturn]] void fail(const QString &message) const;

    const TableDef &def_;
    QString owner_;
    State state_ = State::Browse;
    std::vector<std::optional<QVariant>> values_;
};

} // namespace store
