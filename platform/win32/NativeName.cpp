#include "platform/NativeName.h"

namespace platform {

// Windows names are UTF-16: UTF-8 carries every one of them, where the
// ANSI code page would lose what it has no letter for.
QByteArray encodeName(const QString &name)
{
    return name.toUtf8();
}

QString decodeName(const QByteArray &name)
{
    return QString::fromUtf8(name);
}

} // namespace platform
