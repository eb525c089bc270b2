#pragma once
// The utility's command line. `--renumber` does the whole job of the window
// for scripts, on Qt Core alone, so it runs without a display; the other
// options are read by the window too.

#include <QString>
#include <QStringList>

#include <optional>

class QCoreApplication;
class QTextStream;

namespace cli {

// True when the arguments ask for the command line (help, version, a
// renumbering) rather than the window. Decided from the raw arguments,
// before an application object exists, so that no display is opened.
bool wantsConsole(const QStringList &arguments);

// Runs the command line with `arguments` (the program's name first).
// Prints to `out` and `err`; returns the process's exit code: 0 done,
// 1 the job failed (nothing written), 2 the arguments were wrong.
int run(const QStringList &arguments, QTextStream &out, QTextStream &err);

// What the window takes from the command line: a channel list file to open
// at start, and a code page to keep. Prints the problem to `err` and sets
// `exitCode` when the arguments are wrong.
struct WindowArguments {
    QString fileToOpen; // absolute, so that a change of folder keeps it
    // Where the working tables live: none for the current folder, or the
    // program's own folder when started from the menu entry (--data-folder;
    // empty when the user has no home folder, which enterTableFolder refuses).
    std::optional<QString> tableFolder;
};
std::optional<WindowArguments> windowArguments(const QStringList &arguments, QTextStream &err, int &exitCode);

// The program's own folder for its working tables, as the menu entry
// starts it: ~/.local/share/velmora-numerate (under $XDG_DATA_HOME when set).
// Empty when the user has no home folder to name (no HOME, no absolute
// XDG_DATA_HOME).
QString dataFolder();
// Makes `folder` the current folder, creating it (for this user only) when
// missing. Throws ops::FileError, changing nothing, when it is not a folder
// of this user's that only this user may write to (another user could
// otherwise put table files of theirs in the program's way), or is empty.
void enterTableFolder(const QString &folder);

// Qt's own texts (dialogs, standard buttons, the help's headings) in
// Russian, like the window's. False when the translation is not installed.
bool installQtTranslations(QCoreApplication &app);

// Application name, organisation and version, for settings and --version.
void describeApplication();

} // namespace cli
