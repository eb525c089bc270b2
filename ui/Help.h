#pragma once
// The help window (F1): what the utility does, the steps, every shortcut
// and context menu, where the working tables and the settings are kept, the
// version, and how to report a fault. In Russian, like the window.

#include <QString>

class QWidget;

namespace ui {

// The help's text (HTML) for working tables in `tableFolder`, settings in
// `settingsFile` (empty: none are kept) and names read in `codePage`, which
// the user `chosen` or the system gave.
QString helpText(const QString &tableFolder, const QString &settingsFile, const QString &codePage, bool chosen);
// Shows the help over `parent` until it is closed.
void showHelp(QWidget *parent, const QString &tableFolder, const QString &settingsFile, const QString &codePage,
              bool chosen);

} // namespace ui
