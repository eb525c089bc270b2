/*
 * Keeps the user's choices between runs in a QSettings file. Values pass through readSetting and
 * writeSetting, which open the settings anew for each call, so no state is held here. Reading
 * falls back to an empty value, while a write that fails throws. The code page, the window's place
 * and the recent lists are judged again when they are read, since what was saved may no longer be
 * usable.
 */
#include "operations/Settings.h"

#include "chlist/ChannelList.h"
#include "chlist/CodePage.h"
#include "operations/FileError.h"
#include "platform/System.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>

namespace ops {

namespace {

// Without a home folder the settings would go under the root of the file
// system (Qt takes "/" for a missing HOME): then nothing is kept at all.
bool haveSettingsFolder()
{
    return platform::haveSettingsFolder();
}

// The settings file: ~/.config/velmora/velmora-numerate.conf on Linux.
QVariant readSetting(const QString &key)
{
    // The empty QVariant makes a missing home folder look to the callers like a setting that was
    // never saved.
    if (!haveSettingsFolder())
        return QVariant();
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("velmora"),
                             QStringLiteral("velmora-numerate"));
    return settings.value(key);
}

void writeSetting(const QString &key, const QVariant &value)
{
    if (!haveSettingsFolder())
        throw FileError(QStringLiteral("Настройка не сохранена: не задана домашняя папка пользователя "
                                       "(переменная HOME), и хранить настройки негде"));
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("velmora"),
                       QStringLiteral("velmora-numerate"));
    settings.setValue(key, value);
    // setValue changes only the copy in memory. Syncing here brings a write error into status()
    // while it can still be thrown to the caller; the destructor would write too, but could report
    // nothing.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw FileError(QStringLiteral("Не удалось сохранить настройку в файле %1: файл или его папка "
                                       "недоступны для записи")
                            .arg(QDir::toNativeSeparators(settings.fileName())),
                        settings.fileName());
}

const QString kCodePageKey = QStringLiteral("codePage");
const QString kLastFolderKey = QStringLiteral("lastFolder");
const QString kRecentListsKey = QStringLiteral("recentLists");
const QString kWindowPlaceKey = QStringLiteral("window/place");
// The grid's name fills the marker, so each grid has widths of its own.
const QString kColumnWidthsKey = QStringLiteral("window/columns/%1");

} // namespace

bool isSingleByteCodePage(const QString &name)
{
    // The code pages with a table of the program's own: each byte one
    // character, the same on every system.
    return chlist::CodePage::named(name).isValid();
}

void checkCodePage(const QString &name)
{
    // One the system knows but the program has no table for (UTF-8,
    // Shift_JIS, ...) is not single-byte.
    if (!isSingleByteCodePage(name) && !QStringDecoder(name.toLatin1().constData()).isValid())
        throw store::Failure(QStringLiteral("Неизвестная кодовая страница «%1». Подойдёт однобайтовая кодовая "
                                            "страница, например windows-1251, windows-1252, ISO-8859-1, KOI8-R")
                                 .arg(name));
    // A name without a table that gets this far is one QStringDecoder knows, so the message can
    // call it unsuitable instead of unknown.
    if (!isSingleByteCodePage(name))
        throw store::Failure(QStringLiteral("Кодовая страница «%1» не подходит: имена в файле каналов записаны "
                                            "по одному байту на букву. Подойдёт однобайтовая кодовая страница, "
                                            "например windows-1251, windows-1252, ISO-8859-1, KOI8-R")
                                 .arg(name));
}

QString chosenCodePage()
{
    const QString name = readSetting(kCodePageKey).toString();
    return isSingleByteCodePage(name) ? name : QString();
}

QString savedCodePage()
{
    const QString name = chosenCodePage();
    return name.isEmpty() ? chlist::defaultCodePage() : name;
}

void saveCodePage(const QString &name)
{
    // Stored as given, since chosenCodePage judges the name on reading. An empty one comes back
    // empty, which savedCodePage answers with the default.
    writeSetting(kCodePageKey, name);
}

QString savedLastFolder()
{
    return readSetting(kLastFolderKey).toString();
}

void saveLastFolder(const QString &folder)
{
    writeSetting(kLastFolderKey, folder);
}

std::optional<QRect> savedWindowPlace()
{
    const QVariant value = readSetting(kWindowPlaceKey);
    // A setting that is missing does not convert to a rectangle; one with zero width or height
    // converts but fails isValid below.
    if (!value.canConvert<QRect>())
        return std::nullopt;
    const QRect place = value.toRect();
    if (!place.isValid())
        return std::nullopt;
    return place;
}

void saveWindowPlace(const QRect &place)
{
    writeSetting(kWindowPlaceKey, place);
}

QList<int> savedColumnWidths(const QString &grid)
{
    QList<int> widths;
    // An entry that is no number becomes 0 instead of being skipped, so the widths after it keep
    // their positions.
    for (const QVariant &width : readSetting(kColumnWidthsKey.arg(grid)).toList())
        widths << width.toInt();
    return widths;
}

void saveColumnWidths(const QString &grid, const QList<int> &widths)
{
    QVariantList values;
    for (const int width : widths)
        values << width;
    writeSetting(kColumnWidthsKey.arg(grid), values);
}

QString settingsFileName()
{
    if (!haveSettingsFolder())
        return QString();
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("velmora"),
                     QStringLiteral("velmora-numerate"))
        .fileName();
}

QStringList recentLists()
{
    const QStringList saved = readSetting(kRecentListsKey).toStringList();
    QStringList present;
    // The limit counts the entries kept, so a missing file uses up no place: A, B, A with B gone
    // gives just A.
    for (const QString &fileName : saved)
        if (QFileInfo(fileName).isFile() && !present.contains(fileName) && present.size() < kRecentLists)
            present << fileName;
    // Written back only when something was dropped; an ordinary read leaves the settings file
    // alone.
    if (present != saved) {
        try {
            writeSetting(kRecentListsKey, present);
        } catch (const store::Failure &) {
            // Offered without the missing ones all the same; dropped for
            // good once the settings can be written.
        }
    }
    return present;
}

void rememberRecentList(const QString &fileName)
{
    QStringList lists = readSetting(kRecentListsKey).toStringList();
    // Removed first, so that opening a list again moves it instead of repeating it: with A, B, C
    // kept, opening C gives C, A, B. The cut below then drops the oldest beyond kRecentLists.
    lists.removeAll(fileName);
    lists.prepend(fileName);
    writeSetting(kRecentListsKey, lists.mid(0, kRecentLists));
}

} // namespace ops
