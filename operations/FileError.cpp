/*
 * Turns an errno value into a short Russian reason, in lower case and without a full stop so that
 * it can end a longer message.
 */
#include "operations/FileError.h"

#include <cerrno>

namespace ops {

QString fileErrorReason(int code)
{
    // The code comes as an argument, not from errno itself: a caller must save errno before
    // another call can change it.
    switch (code) {
    case ENOSPC:
        return QStringLiteral("на диске нет места");
    case EDQUOT:
        return QStringLiteral("превышена дисковая квота");
    // Both codes mean a refusal to the user, so they share one text.
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав доступа");
    case EROFS:
        return QStringLiteral("файловая система доступна только для чтения");
    case EFBIG:
        return QStringLiteral("файл слишком большой");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    case EISDIR:
        return QStringLiteral("это папка, а не файл");
    case ENOENT:
        return QStringLiteral("нет такого файла или папки");
    case ENOTDIR:
        return QStringLiteral("часть пути не является папкой");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя файла");
    case ELOOP:
        return QStringLiteral("слишком много символических ссылок в пути");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("файл занят другой программой");
    case EEXIST:
        return QStringLiteral("файл уже существует");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("устройство недоступно");
    case EINTR:
        return QStringLiteral("операция прервана");
    default:
        // A code without a text of its own keeps its number for diagnosis: 9999 gives «системная
        // ошибка 9999».
        return QStringLiteral("системная ошибка %1").arg(code);
    }
}

} // namespace ops
