#pragma once
// The text a failure shows the user, the same in the window's message box,
// at start-up and on the command line.

#include <QString>

#include <exception>

namespace ops {

// The message of `error`: a store::Failure's own message (every failure of
// the tables, the files and refused input derives from it), a fixed text
// for memory that ran out, and any other exception's what() read as UTF-8.
QString errorText(const std::exception &error);
// The same for an exception caught as `...`; empty for one that is no
// std::exception.
QString errorText(const std::exception_ptr &error);

} // namespace ops
