#pragma once
// The help window (F1): what the utility does, the steps, every shortcut
// and context menu, where the working tables and the settings are kept, the
// version, and how to report a fault. In Russian, like the window.

#include <QString>

class QDialog;

namespace ui {

// The help's text (HTML) for working tables in `tableFolder`, settings in
// `settingsFile` (empty: none are kept) and names read in `codePage`, which
// the user `chosen` or the system gave.
QString helpText(const QString &tableFolder, const QString &settingsFile, const QString &codePage, bool chosen);
// Makes `dialog` the help window.
void fillHelpWindow(QDialog &dialog, const QString &tableFolder, const QString &settingsFile, const QString &codePage,
                    bool chosen);

} // namespace ui
