#pragma once
// What the utility keeps between runs (a QSettings file shared by the
// window and the command line): the code page names are read in, and the
// folder the file dialogs last used.
//
// The channel list file does not say which code page its names are written
// in; chlist::kDefaultCodePage unless the user chose another one.

#include <QString>
#include <QStringList>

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
// Throws FileError naming the settings file when it cannot be written;
// without a home folder nothing is written anywhere.
void saveCodePage(const QString &name);

// The folder of the file last opened or saved through a dialog; empty when
// there was none.
QString savedLastFolder();
void saveLastFolder(const QString &folder); // throws as saveCodePage

// Where the settings are kept, for the user to read.
QString settingsFileName();

// The lists opened last, the latest first, at most kRecentLists of them;
// those no longer there are dropped from the settings as they are read.
inline constexpr int kRecentLists = 5;
QStringList recentLists();
// `fileName` (absolute) was opened: it comes first. Throws as saveCodePage.
void rememberRecentList(const QString &fileName);

} // namespace ops
