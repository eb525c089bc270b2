#pragma once
// The base of every failure the user should see, from any layer: the
// store's own errors (store::Error), file and settings errors
// (ops::FileError) and refused input. Catch this where any failure is to be
// shown; catch a derived type only where its kind changes what happens next.

#include <QString>

#include <stdexcept>

namespace store {

class Failure : public std::runtime_error {
public:
    // what() carries the same text in UTF-8.
    explicit Failure(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

} // namespace store
