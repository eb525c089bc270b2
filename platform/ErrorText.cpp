/*
 * Turns an errno value into a short Russian phrase for messages, with one phrase for codes that
 * mean the same to the user.
 */
#include "platform/System.h"

#include <cerrno>

namespace platform {

std::string errorText(int code)
{
    // kQuotaExceeded has a value even where the C library names no EDQUOT, so this test needs no
    // #ifdef.
    if (code == kQuotaExceeded)
        return "превышена дисковая квота";
    switch (code) {
    case ENOSPC:
        return "на диске нет места";
    case EACCES:
    case EPERM:
        return "нет прав доступа";
    case EROFS:
        return "файловая система доступна только для чтения";
    case EFBIG:
        return "файл слишком большой";
    case EIO:
        return "ошибка чтения или записи диска";
    case EISDIR:
        return "это папка, а не файл";
    case ENOENT:
        return "нет такого файла или папки";
    case ENOTDIR:
        return "часть пути не является папкой";
    case ENAMETOOLONG:
        return "слишком длинное имя файла";
    case ELOOP:
        return "слишком много символических ссылок в пути";
    case EMFILE:
    case ENFILE:
        return "открыто слишком много файлов";
    case EBUSY:
    case ETXTBSY:
        return "файл занят другой программой";
    case EEXIST:
        return "файл уже существует";
    case ENXIO:
    case ENODEV:
        return "устройство недоступно";
    case EINTR:
        return "операция прервана";
    default:
        // A code without a phrase keeps its number, so that the message still tells which error it
        // was: 5000 gives "системная ошибка 5000".
        return "системная ошибка " + std::to_string(code);
    }
}

} // namespace platform
