#pragma once
// The caption of the program's message boxes and dialogs, shared by the
// window and the helpers it uses (busy feedback, desktop habits, start-up).

#include <QString>

namespace ui {

// The executable's name up to its first full stop, every letter after the
// first in lower case.
QString applicationTitle();
QString titleFromExecutable(const QString &fileName);

} // namespace ui
