/*
 * Hands both conversions to QFile, so names match those Qt itself opens.
 */
#include "platform/NativeName.h"

#include <QFile>

namespace platform {

QByteArray encodeName(const QString &name)
{
    return QFile::encodeName(name);
}

QString decodeName(const QByteArray &name)
{
    return QFile::decodeName(name);
}

} // namespace platform
