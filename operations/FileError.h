#pragma once
// Reasons for failed file calls, in the window's language. A message names
// what really went wrong, taken from the failing call's error code (errno),
// never from a library's default error string.

#include <QDir>
#include <QString>

namespace ops {

// A file name as messages show it.
inline QString nativePath(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

// The reason for errno value `code`, e.g. "на диске нет места" for ENOSPC.
QString fileErrorReason(int code);

} // namespace ops
