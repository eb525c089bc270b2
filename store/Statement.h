#pragma once
// A prepared SQLite statement. Errors are thrown as store::Error with the
// owner's name in front ("Table2: ..."), as every table message is shown,
// and the table file it works on after the engine's text.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

class Statement {
public:
    // `where` follows the engine's text in messages (": <file>");
    // `damageSeen`, when given, is set when the engine finds a file damaged.
    Statement(sqlite3 *db, const QString &sql, const QString &owner, const QString &where = QString(),
              bool *damageSeen = nullptr);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Parameters count from 1, as in SQLite.
    Statement &bindNull(int i);
    Statement &bind(int i, double value);
    Statement &bind(int i, std::int64_t value);
    Statement &bind(int i, const QString &value);
    Statement &bind(int i, const QByteArray &value); // a blob
    // UTF-8 text or a blob bound where it lies, not copied: the bytes must
    // stay as they are until the statement has run (reset).
    Statement &bindTextInPlace(int i, const char *utf8, int size);
    Statement &bindBlobInPlace(int i, const char *data, int size);
    // A field's value as stored: an invalid QVariant as NULL, then a
    // number, a blob or text.
    Statement &bindValue(int i, const QVariant &value);

    // True while a row is there; false when done. Throws on error.
    bool step();
    // Runs to the end, then resets. Throws on error.
    void run();
    void reset();

    enum Type { Integer = 1, Real = 2, Text = 3, Blob = 4, Null = 5 }; // SQLite's storage classes
    Type type(int col) const;
    bool isNull(int col) const;
    double toDouble(int col) const;
    std::int64_t toInt64(int col) const;
    QString toText(int col) const;
    QByteArray toBlob(int col) const;
    // The blob's bytes without a copy, valid until the next step or reset.
    const char *blobData(int col, int &size) const;
    // Whether columns `a` and `b` hold the same value of the same storage
    // class, compared without converting either.
    bool sameValue(int a, int b) const;

private:
    [[noreturn]] void fail(int rc) const;

    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
    QString owner_;
    QString where_;
    bool *damageSeen_;
};

// Resets a statement when the scope ends, however it ends, so that a
// statement left by an error or by a caller's exception holds no read lock
// and no bound values, and is ready for its next use.
class ResetGuard {
public:
    explicit ResetGuard(Statement &statement) : statement_(statement) {}
    ~ResetGuard() { statement_.reset(); }
    ResetGuard(const ResetGuard &) = delete;
    ResetGuard &operator=(const ResetGuard &) = delete;

private:
    Statement &statement_;
};

// The full result code of the failure `db` last saw, where `rc` is its
// primary code (the connection's calls return primary codes); `rc`
// otherwise.
int extendedCode(sqlite3 *db, int rc);

// Whether SQLite's result code `rc` says a file is damaged.
bool isDamageCode(int rc);

// The message for a failure of the engine with result code `rc` and text
// `text`: the owner, the text, where, why in the user's words (from the
// system's error `systemErrno` the engine saw, where it tells), and for a
// damaged file how to repair it.
QString engineMessage(const QString &owner, int rc, const QString &text, const QString &where, int systemErrno = 0);

} // namespace store
