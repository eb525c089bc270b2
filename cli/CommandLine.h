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
    QString fileToOpen;
};
std::optional<WindowArguments> windowArguments(const QStringList &arguments, QTextStream &err, int &exitCode);

// Qt's own texts (dialogs, standard buttons, the help's headings) in
// Russian, like the window's. False when the translation is not installed.
bool installQtTranslations(QCoreApplication &app);

// Application name, organisation and version, for settings and --version.
void describeApplication();

} // namespace cli
