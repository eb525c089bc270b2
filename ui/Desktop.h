#pragma once
// What users expect of a desktop program, added beside the window's own
// design and events: Ctrl+O and Ctrl+S, a channel list file dropped on the
// window, file dialogs that remember their folder, the whole status text in
// a tooltip when the status bar cuts it, and the program's icon.

#include <QIcon>
#include <QString>

#include <functional>

class QLabel;
class QMimeData;
class QPushButton;
class QWidget;

namespace desktop {

// The program's icon (drawn for it, from the resources).
QIcon appIcon();

// The parts of the window the habits work on.
struct HabitTargets {
    QPushButton *openButton = nullptr;             // pressed by Ctrl+O
    QPushButton *saveButton = nullptr;             // pressed by Ctrl+S
    QLabel *statusPanel = nullptr;                 // its whole text in a tooltip when cut
    std::function<void(const QString &)> openFile; // imports a dropped file
};

// Wires the shortcuts, the drop target, the status tooltip and the icon
// into `window`.
void addHabits(QWidget &window, const HabitTargets &targets);

// The local file a drag carries when it is one channel list file (*.chl),
// else an empty string.
QString droppedChannelList(const QMimeData *data);

// Keeps the folder of a file chosen in a dialog for the next one. A
// failure to keep it is returned to be told, the first time in a run only.
QString rememberFolder(const QString &fileName);

} // namespace desktop
