#pragma once
// A virtual X server (Xvfb), optionally with a window manager, and a driver
// that acts on it as a person does: real pointer and key events injected
// through the XTest extension, windows found by their titles, screenshots
// of the whole screen.

#include <QMargins>
#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

typedef struct _XDisplay Display;
typedef unsigned long XWindow;

namespace e2e {

// Polls `done` until it holds or `timeout` passes; tells which.
bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(15));
void pause(std::chrono::milliseconds time);

class XServer {
public:
    // Starts Xvfb on a free display number with a screen of `screen`
    // pixels; with `windowManager`, openbox manages its windows.
    explicit XServer(bool windowManager, QSize screen = QSize(1024, 768));
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    QString display() const { return display_; }
    Display *connection() const { return dpy_; }

private:
    QProcess xvfb_;
    QProcess windowManager_;
    QString display_;
    Display *dpy_ = nullptr;
};

struct WindowInfo {
    XWindow id = 0;
    QString title;
    QString program;               // the instance name of WM_CLASS: a program's own windows share it
    QPoint origin;                 // of its client area, on the screen
    QSize size;                    // of its client area
    bool overrideRedirect = false; // a popup, placed by the program itself
};

class Driver {
public:
    explicit Driver(XServer &server) : dpy_(server.connection()) {}

    // The viewable windows that programs put on the screen, top to bottom.
    std::vector<WindowInfo> windows() const;
    // The viewable window with this title, if any.
    std::optional<WindowInfo> window(const QString &title) const;

    void moveTo(QPoint at);
    void press(int button = 1);
    void release(int button = 1);
    void click(QPoint at);
    // A key by its X key name ("Return", "Escape", "Insert", "Down").
    void key(const char *name);
    // A key with a modifier held ("Control_L", "o").
    void chord(const char *modifier, const char *name);
    // Types printable ASCII text, pressing Shift where a character needs it.
    void type(const QString &text);

    // Asks the window to close as a window manager's close button does (a
    // WM_DELETE_WINDOW message), and completes a round trip so that the
    // request has reached the server.
    void requestClose(XWindow window);
    // The frame a window manager put around the window (_NET_FRAME_EXTENTS);
    // none without one.
    QMargins frameOf(XWindow window) const;
    QSize screenSize() const;

    // Saves the whole screen as a PNG.
    void screenshot(const QString &path) const;

private:
    void keyCode(unsigned keycode, bool shift);
    void flush();

    Display *dpy_;
};

} // namespace e2e
