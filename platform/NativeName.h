#pragma once
// File names between Qt's text and the byte strings of FileSystem.h: the
// locale's encoding on POSIX (QFile::encodeName), UTF-8 on Windows.

#include <QByteArray>
#include <QString>

#include <string>

namespace platform {

QByteArray encodeName(const QString &name);
QString decodeName(const QByteArray &name);

inline std::string nativeName(const QString &name)
{
    return encodeName(name).toStdString();
}

inline QString fromNativeName(const std::string &name)
{
    return decodeName(QByteArray::fromStdString(name));
}

} // namespace platform
