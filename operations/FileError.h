#pragma once
// Failures of the files the user names and of the settings file. A message
// names what really went wrong, taken from the failing call's error code
// (errno) through store::reasonForErrno, never from a library's default
// error string.

#include "store/Failure.h"
#include "store/Reasons.h"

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

// A file or the settings could not be read or written. Carries the file's
// name and the errno of the failing call where there was one (0 otherwise),
// beside the message the user sees.
class FileError : public store::Failure {
public:
    explicit FileError(const QString &message, const QString &fileName = QString(), int code = 0)
        : Failure(message), fileName_(fileName), code_(code)
    {
    }
    const QString &fileName() const { return fileName_; }
    int code() const { return code_; }

private:
    QString fileName_;
    int code_ = 0;
};

// A channel list that could not be read to its end, and why.
inline FileError readError(const QString &fileName, const QString &reason, int code)
{
    return FileError(QStringLiteral("Не удалось прочитать файл %1: %2").arg(nativePath(fileName), reason), fileName,
                     code);
}

} // namespace ops
