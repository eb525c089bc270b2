#pragma once
// What the utility keeps between runs (a QSettings file shared by the
// window and the command line): the code page names are read in, and the
// folder the file dialogs last used.
//
// The channel list file does not say which code page its names are written
// in; chlist::kDefaultCodePage unless the user chose another one.

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace ops {

// True when `name` is a single-byte code page the program has a table for
// (see chlist::CodePage): names in the file are single-byte strings.
bool isSingleByteCodePage(const QString &name);
// Throws store::Failure telling the user why unless the name is usable.
void checkCodePage(const QString &name);

// The code page chosen with --codepage in an earlier run (window or
// command line), or chlist::kDefaultCodePage. A saved name that has become
// unusable gives the default as well.
QString savedCodePage();
// The code page the user chose, or an empty string when none (or one
// that has become unusable) is kept.
QString chosenCodePage();
// Throws FileError naming the settings file when it cannot be written;
// without a home folder nothing is written anywhere. An empty name
// forgets the choice.
void saveCodePage(const QString &name);

// The folder of the file last opened or saved through a dialog; empty when
// there was none.
QString savedLastFolder();
void saveLastFolder(const QString &folder); // throws as saveCodePage

// The window's place and size (its client area, in screen coordinates) as
// it was closed last; nothing when none is kept or it is no rectangle.
std::optional<QRect> savedWindowPlace();
void saveWindowPlace(const QRect &place); // throws as saveCodePage
// The widths of a grid's columns (`grid` names it) as the window was
// closed last; empty when none are kept.
QList<int> savedColumnWidths(const QString &grid);
void saveColumnWidths(const QString &grid, const QList<int> &widths); // throws as saveCodePage

// Where the settings are kept, for the user to read.
QString settingsFileName();

// The lists opened last, the latest first, at most kRecentLists of them;
// those no longer there are dropped from the settings as they are read.
inline constexpr int kRecentLists = 5;
QStringList recentLists();
// `fileName` (absolute) was opened: it comes first. Throws as saveCodePage.
void rememberRecentList(const QString &fileName);

} // namespace ops
