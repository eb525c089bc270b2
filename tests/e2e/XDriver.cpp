/*
 * Runs a virtual X server as a child process and drives the programs on it over a single Xlib
 * connection. XServer opens and closes that connection while Driver only borrows the pointer, so
 * an XServer must outlive the Drivers made from it. Input methods queue XTEST events, make a round
 * trip to the server, then sleep, so one step has arrived before the next is sent. Window queries
 * walk the tree afresh and return copies, which go stale as windows move or close.
 */
#include "XDriver.h"

#include <QImage>
#include <QThread>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>

namespace e2e {

namespace {

// Human pace: a person never clicks or types faster than this.
constexpr std::chrono::milliseconds kStep(40);
// keyCode sleeps this long per key, so 100 typed characters take at least 1.5 seconds; key adds
// kStep on top, 55 ms in all.
constexpr std::chrono::milliseconds kKeyStep(15);

// A window listed a moment ago may be gone by the time it is asked about
// (a dialog closing, a menu dismissed): the request then fails with
// BadWindow, which Xlib's default handler answers by ending the process,
// leaving the program under test and Xvfb running. Such a request simply
// fails here (XGetWindowAttributes returns 0 and the window is skipped);
// any other error goes to Xlib's own handler as before.
XErrorHandler xlibHandler = nullptr;

int ignoreVanishedWindows(Display *dpy, XErrorEvent *error)
{
    // XGetWindowAttributes also asks for the geometry, a request that takes a drawable, so a
    // vanished window may be reported as either error.
    if (error->error_code == BadWindow || error->error_code == BadDrawable)
        return 0;
    return xlibHandler ? xlibHandler(dpy, error) : 0;
}

QString titleOf(Display *dpy, XWindow window)
{
    // Qt sets the UTF-8 title in _NET_WM_NAME and a Latin-1 one in WM_NAME.
    Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    QString title;
    // The length counts 32-bit units, so up to 4096 bytes of title are read. A missing property
    // still returns Success but leaves data null, which leads on to WM_NAME.
    if (XGetWindowProperty(dpy, window, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &data) == Success
        && data) {
        title = QString::fromUtf8(reinterpret_cast<const char *>(data), int(items));
        XFree(data);
        return title;
    }
    char *name = nullptr;
    if (XFetchName(dpy, window, &name) && name) {
        title = QString::fromLatin1(name);
        XFree(name);
    }
    return title;
}

// Appends windows topmost first. A window with WM_CLASS is recorded and not entered, so its inner
// widgets are not listed; one without it is searched for clients inside.
void collect(Display *dpy, XWindow window, std::vector<WindowInfo> &out)
{
    XWindow root = 0, parent = 0;
    XWindow *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, window, &root, &parent, &children, &count))
        return;
    // XQueryTree lists children bottom to top.
    for (unsigned i = count; i-- > 0;) {
        XWindowAttributes attributes;
        // Skipping drops the whole subtree, which loses nothing: a window is viewable only if its
        // ancestors are mapped too.
        if (!XGetWindowAttributes(dpy, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        const QString title = titleOf(dpy, children[i]);
        XClassHint hint{};
        const bool isClient = XGetClassHint(dpy, children[i], &hint);
        const QString program = hint.res_name ? QString::fromLocal8Bit(hint.res_name) : QString();
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
        if (isClient) {
            int x = 0, y = 0;
            XWindow child = 0;
            // The position in attributes is relative to the parent, which may be a frame. A client
            // at (1, 20) in a borderless frame at (100, 50) comes out as (101, 70).
            XTranslateCoordinates(dpy, children[i], root, 0, 0, &x, &y, &child);
            out.push_back({children[i], title, program, QPoint(x, y), QSize(attributes.width, attributes.height),
                           bool(attributes.override_redirect)});
        } else {
            collect(dpy, children[i], out); // a window manager's frame
        }
    }
    if (children)
        XFree(children);
}

} // namespace

// The condition is tested before the clock, so it runs at least once even with a zero timeout. A
// slow condition can overrun the timeout, since it is not interrupted.
bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QThread::msleep(20);
    }
    return true;
}

void pause(std::chrono::milliseconds time)
{
    QThread::msleep(static_cast<unsigned long>(time.count()));
}

XServer::XServer(bool windowManager, QSize screen)
{
    // Xvfb picks a free display number and tells it on the given descriptor.
    xvfb_.setProgram(QStringLiteral("Xvfb"));
    xvfb_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    xvfb_.start();
    // waitForReadyRead takes in the output without an event loop, and canReadLine holds out for
    // the newline, so a half-written display number is not used.
    if (!xvfb_.waitForStarted()
        || !waitFor([this] { return xvfb_.waitForReadyRead(100) && xvfb_.canReadLine(); }, std::chrono::seconds(20)))
        throw std::runtime_error("Xvfb did not start");
    // A line of "99" becomes ":99", the form XOpenDisplay and DISPLAY expect.
    display_ = QLatin1Char(':') + QString::fromLatin1(xvfb_.readLine()).trimmed();
    dpy_ = XOpenDisplay(display_.toLatin1().constData());
    if (!dpy_)
        throw std::runtime_error("cannot connect to Xvfb");
    // The handler is global to the process. A second XServer finds ours already installed; saving
    // that as the previous one would make it call itself without end.
    if (XErrorHandler previous = XSetErrorHandler(ignoreVanishedWindows); previous != ignoreVanishedWindows)
        xlibHandler = previous;
    if (int event, error, major, minor; !XTestQueryExtension(dpy_, &event, &error, &major, &minor))
        throw std::runtime_error("Xvfb has no XTEST extension");

    if (windowManager) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        windowManager_.setProcessEnvironment(env);
        windowManager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        Atom check = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
        // The window manager sets this root property once it is in charge. Returning sooner could
        // let a first window appear without its frame.
        const bool running = waitFor([&] {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char *data = nullptr;
            XGetWindowProperty(dpy_, DefaultRootWindow(dpy_), check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                               &after, &data);
            if (data)
                XFree(data);
            return items > 0;
        });
        if (!running)
            throw std::runtime_error("openbox did not start");
    }
}

XServer::~XServer()
{
    // The connection is closed while the server still runs, because Xlib ends the process when it
    // finds a connection broken. The window manager is likewise stopped before Xvfb.
    if (dpy_)
        XCloseDisplay(dpy_);
    for (QProcess *process : {&windowManager_, &xvfb_}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
}

std::vector<WindowInfo> Driver::windows() const
{
    std::vector<WindowInfo> result;
    collect(dpy_, DefaultRootWindow(dpy_), result);
    return result;
}

// The title must match exactly. If several windows share it, the topmost is returned, as windows()
// lists from the top.
std::optional<WindowInfo> Driver::window(const QString &title) const
{
    for (const WindowInfo &info : windows())
        if (info.title == title)
            return info;
    return std::nullopt;
}

void Driver::flush()
{
    // Waits until the server has processed the requests, not until the program under test has
    // reacted; use waitFor for that. False keeps queued events.
    XSync(dpy_, False);
}

void Driver::moveTo(QPoint at)
{
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), at.x(), at.y(), 0);
    flush();
    pause(kStep);
}

// The button stays down until release, so press, moveTo and release make a drag.
void Driver::press(int button)
{
    XTestFakeButtonEvent(dpy_, unsigned(button), True, 0);
    flush();
    pause(kStep);
}

void Driver::release(int button)
{
    XTestFakeButtonEvent(dpy_, unsigned(button), False, 0);
    flush();
    pause(kStep);
}

void Driver::click(QPoint at)
{
    moveTo(at);
    press();
    release();
}

void Driver::keyCode(unsigned keycode, bool shift)
{
    const unsigned shiftCode = XKeysymToKeycode(dpy_, XStringToKeysym("Shift_L"));
    if (shift)
        XTestFakeKeyEvent(dpy_, shiftCode, True, 0);
    XTestFakeKeyEvent(dpy_, keycode, True, 0);
    XTestFakeKeyEvent(dpy_, keycode, False, 0);
    if (shift)
        XTestFakeKeyEvent(dpy_, shiftCode, False, 0);
    flush();
    pause(kKeyStep);
}

void Driver::key(const char *name)
{
    const KeySym sym = XStringToKeysym(name);
    const KeyCode code = XKeysymToKeycode(dpy_, sym);
    if (!code)
        throw std::runtime_error(std::string("no key for ") + name);
    // Shift is not pressed, so name the symbol a key gives without it.
    keyCode(code, false);
    pause(kStep);
}

void Driver::chord(const char *modifier, const char *name)
{
    const KeyCode held = XKeysymToKeycode(dpy_, XStringToKeysym(modifier));
    const KeyCode code = XKeysymToKeycode(dpy_, XStringToKeysym(name));
    // Both keys are looked up before either is pressed, so a throw cannot leave the modifier held
    // down.
    if (!held || !code)
        throw std::runtime_error(std::string("no key for ") + modifier + "+" + name);
    XTestFakeKeyEvent(dpy_, held, True, 0);
    XTestFakeKeyEvent(dpy_, code, True, 0);
    XTestFakeKeyEvent(dpy_, code, False, 0);
    XTestFakeKeyEvent(dpy_, held, False, 0);
    flush();
    pause(kStep);
}

// The program may ask the user or refuse, so the window can still exist on return.
void Driver::requestClose(XWindow window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, window, False, NoEventMask, &event);
    // A flush alone can lose the request when the connection closes soon
    // after; the round trip makes sure the server has it.
    XSync(dpy_, False);
    pause(kStep);
}

QMargins Driver::frameOf(XWindow window) const
{
    Atom extents = XInternAtom(dpy_, "_NET_FRAME_EXTENTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    QMargins frame;
    if (XGetWindowProperty(dpy_, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &items, &after, &data)
            == Success
        && data && items == 4 && format == 32) {
        // Xlib hands over format 32 data as an array of long, even where long has 64 bits.
        // QMargins takes left, top, right, bottom, so the values 1, 1, 20, 5 become QMargins(1,
        // 20, 1, 5).
        const auto *v = reinterpret_cast<const long *>(data);
        frame = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3])); // left, right, top, bottom
    }
    if (data)
        XFree(data);
    return frame;
}

QSize Driver::screenSize() const
{
    return {DisplayWidth(dpy_, DefaultScreen(dpy_)), DisplayHeight(dpy_, DefaultScreen(dpy_))};
}

void Driver::type(const QString &text)
{
    for (const QChar ch : text) {
        // Latin-1 characters have keysyms equal to their codes.
        const KeySym sym = ch.unicode();
        const KeyCode code = XKeysymToKeycode(dpy_, sym);
        if (!code)
            throw std::runtime_error("no key types " + QString(ch).toStdString());
        // Shift is needed when the key's unshifted symbol differs. On a US layout 'a' and 'A'
        // share a key whose plain symbol is 0x61: 'a' matches, 'A' (0x41) does not and gets Shift.
        keyCode(code, XkbKeycodeToKeysym(dpy_, code, 0, 0) != sym);
    }
}

void Driver::screenshot(const QString &path) const
{
    XWindow root = DefaultRootWindow(dpy_);
    XWindowAttributes attributes;
    XGetWindowAttributes(dpy_, root, &attributes);
    XImage *image =
        XGetImage(dpy_, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    // Without an image no file is written and nothing is thrown.
    if (!image)
        return;
    // Pixels are copied as 0xRRGGBB with the alpha byte filled in: 0x00FF8000 becomes 0xFFFF8000.
    // This relies on the 24-bit screen set up in XServer.
    QImage shot(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            shot.setPixel(x, y, QRgb(XGetPixel(image, x, y)) | 0xFF000000u);
    XDestroyImage(image);
    shot.save(path);
}

} // namespace e2e
