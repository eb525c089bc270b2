#pragma once
// The one exception type of the utility's logic. Every failure the user
// should see travels as an Error carrying its message; the window shows it.

#include <QString>

#include <stdexcept>

namespace store {

class Error : public std::runtime_error {
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString &message() const { return message_; }

private:
    QString message_;
};

} // namespace store
