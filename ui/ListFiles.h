#pragma once
// What the window does with list files: opens a channel list (the open
// dialog, a recent list, a dropped file, the command line), saves it and
// its text list, takes numbers from an earlier list, and keeps the code
// page the names are read in (the open button's menu).

#include "operations/Session.h"

#include <QString>

#include <functional>

class DbGrid;
class Guard;
class Prompts;
class QAction;
class QActionGroup;
class QMenu;
class QPoint;
class QWidget;
class StatusLabel;
class TableModel;

class ListFiles {
public:
    // The window's parts the actions use, and what they ask of it.
    struct Window {
        QWidget *widget;
        ops::Session &session;
        Prompts &prompts;
        StatusLabel *status;
        DbGrid *channelGrid;
        TableModel *satelliteModel, *channelModel;
        // Runs the menus' choices as the window runs every action.
        Guard &guard;
        // Asks about unsaved numbers; false when the user keeps them.
        std::function<bool()> mayDropNumbers;
        // Brings the window up to date with the session.
        std::function<void()> showSession;
    };
    explicit ListFiles(Window window);

    // The open dialog, then the Import of the file chosen.
    void open();
    // A list named without the open dialog (a recent list, a file dropped
    // on the window or named on the command line): the question about
    // unsaved numbers, then the Import, through the guard.
    void openFile(const QString &fileName);
    // The questions before a save, the save dialog, then the Export.
    void save();
    void saveText();
    void numbersFromEarlierList();
    // Button1's context menu: the lists opened last and the code pages.
    void showRecentMenu(const QPoint &globalPos);

    // The code page the next Import reads names in, from the settings, or
    // the system's (tests set another ANSI code page).
    void takeCodePage();
    void setAnsiCodePage(unsigned ansiCodePage);
    // Keeps the choice in the settings and reads the list open again in it.
    void chooseCodePage(const QString &name);

private:
    // The Import of `fileName`; the caller has asked about unsaved numbers.
    void importFile(const QString &fileName);
    void addCodePageMenu();
    // The status after an Import that read names in another code page than
    // the system's, saying which; empty otherwise.
    QString codePageNote() const;
    // Asks before a save replaces a file that is not the list open; true
    // when there is none there, it is the list open, or the user says so.
    bool mayReplace(const QString &fileName);
    void rememberFolder(const QString &fileName);

    Window w_;
    unsigned ansiCodePage_;
    QString lastImported_; // proposed by the save dialogs
    // The lists opened last, offered by Button1's context menu; the code
    // pages names may be read in, a submenu of it, the system's first.
    QMenu *RecentMenu1;
    QMenu *CodePageMenu1;
    QActionGroup *CodePageChoices1;
    QAction *SystemCodePage1;
};
