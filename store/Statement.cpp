/*
 * Carries one prepared SQLite statement from compiling through binding and stepping to its
 * release, and turns failures to compile or step into Error. A use binds the parameters, steps,
 * reads columns while step() returns true, and then resets; the reset also drops the bound values,
 * so the next use binds them anew. Both the constructor and step() hand a failing code to fail(),
 * which reads the details from the connection, so the connection must outlive the statement.
 */
#include "store/Statement.h"

#include "store/Error.h"
#include "store/Reasons.h"

#include <sqlite3.h>

#include <cstring>

namespace store {

// The low byte of an extended code is its primary code: 267 (SQLITE_CORRUPT_VTAB) gives 11,
// SQLITE_CORRUPT.
bool isDamageCode(int rc)
{
    rc &= 0xFF;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

int extendedCode(sqlite3 *db, int rc)
{
    const int full = db ? sqlite3_extended_errcode(db) : rc;
    // The connection may remember another failure than the one asked about. For rc 10 a remembered
    // 266 has the same low byte and is returned; a remembered 5 does not, and 10 is returned.
    return (full & 0xFF) == (rc & 0xFF) ? full : rc;
}

QString engineMessage(const QString &owner, int rc, const QString &text, const QString &where, int systemErrno)
{
    QString message = owner + QStringLiteral(": ") + text + where;
    if (const QString reason = reasonForEngine(rc, systemErrno); !reason.isEmpty())
        message += QStringLiteral(" (") + reason + QLatin1Char(')');
    if (isDamageCode(rc))
        message += QStringLiteral(". Файл рабочей таблицы повреждён или создан не этой программой. Откройте "
                                  "файл каналов (chlist.chl) заново: программа отложит этот файл под другим "
                                  "именем и создаст таблицы заново");
    return message;
}

Statement::Statement(sqlite3 *db, const QString &sql, const QString &owner, const QString &where, bool *damageSeen)
    : db_(db), owner_(owner), where_(where), damageSeen_(damageSeen)
{
    const QByteArray text = sql.toUtf8();
    // The PERSISTENT flag tells SQLite that the statement will be kept and reused for long. With
    // no tail pointer asked for, anything after the first statement in the text is ignored.
    const int rc =
        sqlite3_prepare_v3(db_, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    // A failed prepare leaves stmt_ null, so nothing leaks although the destructor does not run
    // after a throwing constructor.
    if (rc != SQLITE_OK)
        fail(rc);
}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

void Statement::fail(int rc) const
{
    QString text = QString::fromUtf8(sqlite3_errmsg(db_));
    if (text.isEmpty())
        text = QString::fromUtf8(sqlite3_errstr(rc));
    // Set before the throw, so the damage stays noted even if a caller swallows the exception.
    if (damageSeen_ && isDamageCode(rc))
        *damageSeen_ = true;
    throw Error(engineMessage(owner_, rc, text, where_, sqlite3_system_errno(db_)), extendedCode(db_, rc), text);
}

Statement &Statement::bindNull(int i)
{
    sqlite3_bind_null(stmt_, i);
    return *this;
}

Statement &Statement::bind(int i, double value)
{
    sqlite3_bind_double(stmt_, i, value);
    return *this;
}

Statement &Statement::bind(int i, std::int64_t value)
{
    sqlite3_bind_int64(stmt_, i, value);
    return *this;
}

Statement &Statement::bind(int i, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, needed because `utf8` is gone when this
    // method returns.
    sqlite3_bind_text(stmt_, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement &Statement::bind(int i, const QByteArray &value)
{
    // A null array is stored as NULL, an empty one that is not null as a blob of no bytes;
    // toBlob() keeps the same distinction on reading.
    if (value.isNull())
        sqlite3_bind_null(stmt_, i);
    else
        sqlite3_bind_blob(stmt_, i, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement &Statement::bindTextInPlace(int i, const char *utf8, int size)
{
    sqlite3_bind_text(stmt_, i, utf8, size, SQLITE_STATIC);
    return *this;
}

Statement &Statement::bindBlobInPlace(int i, const char *data, int size)
{
    sqlite3_bind_blob(stmt_, i, data, size, SQLITE_STATIC);
    return *this;
}

// Types other than double and QByteArray go in as text, so an int 5 is bound as "5", just as
// SqlText::insertRow() converts it.
Statement &Statement::bindValue(int i, const QVariant &value)
{
    if (!value.isValid())
        return bindNull(i);
    if (value.typeId() == QMetaType::Double)
        return bind(i, value.toDouble());
    if (value.typeId() == QMetaType::QByteArray)
        return bind(i, value.toByteArray());
    return bind(i, value.toString());
}

bool Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Values bound in place may not outlive a failed run either.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    // The reset above reports the failed step's error again, so fail() still finds its text on the
    // connection.
    fail(rc);
}

// Rows the statement returns are passed over unread. If step() throws, it has already reset the
// statement.
void Statement::run()
{
    while (step()) {
    }
    reset();
}

void Statement::reset()
{
    sqlite3_reset(stmt_);
    // sqlite3_reset() alone keeps the bindings. Clearing them lets go of memory bound in place and
    // makes any parameter not bound again NULL.
    sqlite3_clear_bindings(stmt_);
}

// The cast works because Type repeats SQLite's own numbers, 1 to 5. Ask for the type before
// reading the column, since a read that converts the value can leave the type undefined.
Statement::Type Statement::type(int col) const
{
    return Type(sqlite3_column_type(stmt_, col));
}

bool Statement::isNull(int col) const
{
    return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}

double Statement::toDouble(int col) const
{
    return sqlite3_column_double(stmt_, col);
}

std::int64_t Statement::toInt64(int col) const
{
    return sqlite3_column_int64(stmt_, col);
}

QString Statement::toText(int col) const
{
    // The text is fetched before its size, because this call may convert the value and the size
    // must be that of the UTF-8 result. NULL gives an empty string.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, col));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, col));
}

QByteArray Statement::toBlob(int col) const
{
    if (isNull(col))
        return QByteArray();
    int size = 0;
    const char *data = blobData(col, size);
    // For a blob of no bytes SQLite returns a null pointer, which would make a null array and look
    // like NULL; QByteArray("") is empty but not null.
    return size == 0 ? QByteArray("") : QByteArray(data, size);
}

// `data` is null both for NULL and for a blob of no bytes, so check isNull() where the difference
// matters.
const char *Statement::blobData(int col, int &size) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt_, col));
    size = sqlite3_column_bytes(stmt_, col);
    return data;
}

// Integer 1 and real 1.0 count as different, since the storage classes are compared first. Two
// NULLs count as equal, unlike with SQL's = operator.
bool Statement::sameValue(int a, int b) const
{
    const int kind = sqlite3_column_type(stmt_, a);
    if (kind != sqlite3_column_type(stmt_, b))
        return false;
    switch (kind) {
    case SQLITE_NULL:
        return true;
    case SQLITE_INTEGER:
        return sqlite3_column_int64(stmt_, a) == sqlite3_column_int64(stmt_, b);
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt_, a) == sqlite3_column_double(stmt_, b);
    default: {
        // Text and blobs alike, as the bytes stored.
        const void *x = sqlite3_column_blob(stmt_, a);
        const int xSize = sqlite3_column_bytes(stmt_, a);
        const void *y = sqlite3_column_blob(stmt_, b);
        const int ySize = sqlite3_column_bytes(stmt_, b);
        // Values of no bytes may come with null pointers, which must not reach memcmp.
        return xSize == ySize && (xSize == 0 || std::memcmp(x, y, std::size_t(xSize)) == 0);
    }
    }
}

} // namespace store
