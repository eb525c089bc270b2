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

// Why a file name cannot be used as given, or empty when it can. A name on
// the disk is bytes; bytes that are not UTF-8 reach the program as "�"
// (U+FFFD), which leads back to other bytes, so such a name would open or
// write another file than the one meant. An empty name names no file.
inline QString unusableNameReason(const QString &fileName)
{
    if (fileName.isEmpty())
        return QStringLiteral("не указано имя файла");
    if (fileName.contains(QChar(0xFFFD)))
        return QStringLiteral("в имени файла есть байты не в кодировке UTF-8 (их программа видит как знак «\uFFFD»), "
                              "и по такому имени нельзя точно найти файл; переименуйте файл или папку");
    return QString();
}

// The reason for errno value `code`, e.g. "на диске нет места" for ENOSPC.
QString fileErrorReason(int code);

} // namespace ops
