#pragma once
// The one exception type of the utility's logic. Every failure the user
// should see travels as an Error carrying its message; the window shows it.

#include <QString>

#include <stdexcept>

namespace store {

class Error : public std::runtime_error {
public:
    explicit Error(const QString &message, int sqliteCode = 0)
        : std::runtime_error(message.toStdString()), message_(message), sqliteCode_(sqliteCode)
    {
    }
    const QString &message() const { return message_; }
    // SQLite's primary result code where the failure came from the
    // database engine, 0 otherwise.
    int sqliteCode() const { return sqliteCode_; }

private:
    QString message_;
    int sqliteCode_ = 0;
};

} // namespace store
