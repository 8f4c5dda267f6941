/*
 * Starts an Xvfb server, reads the display number it chose, connects to it over XCB and, as the
 * options ask, starts openbox, trayer and picom on it, checking that each is ready before the next
 * step. ready_ is set only once every step has passed; any failure returns early and leaves the
 * rest unstarted. environment() is the environment that every helper and client gets, and run()
 * and xdotool() start short-lived clients with it. All window queries go through the one
 * connection and the root window found at start. The destructor stops the processes in the reverse
 * order of starting them.
 */
#include "DesktopSession.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvex::test {

namespace {

// XCB replies are allocated with malloc and must be released with free, so ReplyPtr frees each
// reply when it leaves scope.
template <typename Reply> struct FreeReply {
    void operator()(Reply *reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

// Keeps the Qt event loop turning while waiting, in slices of about 5 ms, so that queued signals
// and child output are still handled; it may overrun the duration by one slice.
void pause(std::chrono::milliseconds duration) {
    const QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
}

} // namespace

DesktopSession::DesktopSession(Options options) : options_(std::move(options)) {
    server_.process().setStandardErrorFile(QProcess::nullDevice());
    // The server writes the display number it chose to its standard output. Without -noreset it would
    // reset (and drop its keymap) whenever its last client leaves, refusing connections meanwhile. With
    // -r no key repeats: on a loaded machine a key xdotool presses may stay down long enough to repeat.
    if (!server_.start(
            QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
             QStringLiteral("-r"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
             QStringLiteral("-screen"), QStringLiteral("0"),
             QStringLiteral("%1x%2x24").arg(options_.screen.width()).arg(options_.screen.height())},
            options_.baseEnvironment.value_or(QProcessEnvironment::systemEnvironment())))
        return;
    QProcess &server = server_.process();
    const QDeadlineTimer deadline(desktopTimeout);
    QByteArray output;
    // Reads until a whole line has arrived, the deadline passes or the server exits. The wait is
    // at least 1 ms, so a nearly spent deadline still makes one short wait instead of none.
    while (!output.contains('\n') && !deadline.hasExpired() && server.state() == QProcess::Running) {
        server.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        output += server.readAllStandardOutput();
    }
    bool ok = false;
    // Only checks that the line is a number. The trimmed text itself becomes the display name,
    // e.g. "99\n" gives ":99".
    output.trimmed().toUInt(&ok);
    if (!ok)
        return;
    display_ = ':' + output.trimmed();
    // xcb_connect returns a connection object even when it fails, so connection_ is set here and
    // the destructor's xcb_disconnect still releases it.
    connection_ = xcb_connect(display_.constData(), nullptr);
    if (xcb_connection_has_error(connection_))
        return;
    // The root of the first screen; Xvfb was started with screen 0 only.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // A coloured desktop, so that windows' outlines show in screenshots.
    const quint32 background = 0x4f6a8f;
    xcb_change_window_attributes(connection_, root_, XCB_CW_BACK_PIXEL, &background);
    // A width and height of 0 clear the whole root window, so the new background shows at once.
    xcb_clear_area(connection_, 0, root_, 0, 0, 0, 0);
    xcb_flush(connection_);
    if (!run(QStringLiteral("setxkbmap"), {QStringLiteral("us")}))
        return;
    // Each optional helper that fails to start, or fails to become ready, ends the constructor
    // with ready_ still false.
    if (options_.windowManager && !startWindowManager())
        return;
    if (options_.tray && !startTray())
        return;
    if (options_.compositor && !startCompositor())
        return;
    ready_ = true;
}

// A window manager that a test left stopped is continued first, so that it can be stopped
// normally.
DesktopSession::~DesktopSession() {
    compositor_.stop();
    tray_.stop();
    pauseWindowManager(false);
    windowManager_.stop();
    if (connection_)
        xcb_disconnect(connection_);
    server_.stop(std::chrono::seconds(5));
}

// Built fresh on each call. Dropping the platform theme, automatic scaling, Wayland, session
// manager and Xauthority settings keeps a client from following the host session; it uses xcb on
// this display at scale 1.
QProcessEnvironment DesktopSession::environment() const {
    QProcessEnvironment environment =
        options_.baseEnvironment.value_or(QProcessEnvironment::systemEnvironment());
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1"));
    for (const char *name : {"QT_QPA_PLATFORMTHEME", "QT_AUTO_SCREEN_SCALE_FACTOR", "WAYLAND_DISPLAY",
                             "SESSION_MANAGER", "XAUTHORITY"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

// Returns true only for a normal exit with code 0. On a time-out the client is killed and given up
// to 5 s to end, and the call returns false without filling `output`. dieWithParent keeps the
// client from outliving the test.
bool DesktopSession::run(const QString &program, const QStringList &arguments, QString *output,
                         std::chrono::milliseconds timeout) const {
    QProcess client;
    client.setProcessEnvironment(environment());
    client.setStandardErrorFile(QProcess::nullDevice());
    ChildProcess::dieWithParent(client);
    client.start(program, arguments);
    if (!client.waitForFinished(int(timeout.count()))) {
        client.kill();
        client.waitForFinished(5000);
        return false;
    }
    if (output)
        *output = QString::fromUtf8(client.readAllStandardOutput());
    return client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
}

bool DesktopSession::xdotool(const QStringList &arguments, QString *output) const {
    return run(QStringLiteral("xdotool"), arguments, output);
}

// The condition is checked before the deadline, so one that already holds returns true even with a
// zero time-out; otherwise it is polled about every 20 ms.
bool DesktopSession::waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout) const {
    const QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        pause(std::chrono::milliseconds(20));
    }
    return true;
}

void DesktopSession::settle(std::chrono::milliseconds duration) const {
    pause(duration);
}

// With only_if_exists set to 0, an unknown name is created on the server. 0 comes back only when
// no reply arrives.
quint32 DesktopSession::atom(const char *name) const {
    ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : 0;
}

namespace {

// Returns nothing when the property is missing, is not made of 32-bit items, or has another type.
// At most 1024 items are read. The value length is in bytes, so 8 bytes give 2 values.
std::vector<quint32> propertyValues(xcb_connection_t *connection, quint32 window, quint32 property,
                                    quint32 type) {
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr));
    if (!reply || reply->format != 32 || reply->type != type)
        return {};
    const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    return std::vector<quint32>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

} // namespace

bool DesktopSession::startWindowManager() {
    // openbox's own settings and themes as its package installs them, not the user's (the test's home has
    // none), and only for openbox: the programs under test see neither.
    if (!windowManagerFolders_.isValid())
        return false;
    const QString lent = windowManagerFolders_.path();
    QDir().mkpath(lent + QStringLiteral("/config"));
    QDir().mkpath(lent + QStringLiteral("/data"));
    QFile::link(QStringLiteral("/etc/xdg/openbox"), lent + QStringLiteral("/config/openbox"));
    QFile::link(QStringLiteral("/usr/share/themes"), lent + QStringLiteral("/data/themes"));
    QProcessEnvironment managerEnvironment = environment();
    managerEnvironment.insert(QStringLiteral("XDG_CONFIG_DIRS"), lent + QStringLiteral("/config"));
    managerEnvironment.insert(QStringLiteral("XDG_DATA_DIRS"), lent + QStringLiteral("/data"));
    if (!windowManager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")},
                              managerEnvironment))
        return false;
    // openbox shows that it runs by putting a window in _NET_SUPPORTING_WM_CHECK on the root.
    const quint32 check = atom("_NET_SUPPORTING_WM_CHECK");
    if (!waitUntil([&] { return !propertyValues(connection_, root_, check, XCB_ATOM_WINDOW).empty(); }))
        return false;
    // openbox claims the screen before it is done starting, and requests that reach it meanwhile (a
    // window's map request) may wait unhandled until some later event wakes it up: a program's first
    // window would never show. It is ready once it has framed a window of ours, woken by a property
    // change on the root window as often as it takes.
    const quint32 probe = openOtherWindow(QRect(0, 0, 16, 16), QStringLiteral("window manager probe"));
    const quint32 nudge = atom("_ORVEX_TEST_NUDGE");
    const bool managing = waitUntil([&] {
        // The probe counts as framed once it is viewable and its ancestor just below the root is
        // another window, the frame openbox reparented it into.
        if (const std::optional<XWindowInfo> info = window(probe);
            info && info->viewable && info->topLevel != probe)
            return true;
        // Replacing a private property with zero bytes is enough of a root property change to wake
        // openbox.
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, nudge, XCB_ATOM_CARDINAL, 32, 0,
                            nullptr);
        xcb_flush(connection_);
        return false;
    });
    // The probe is destroyed whether or not openbox came to manage it.
    closeOtherWindow(probe);
    return managing;
}

bool DesktopSession::startTray() {
    if (!tray_.start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                      QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--heighttype"),
                      QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("28"),
                      QStringLiteral("--transparent"), QStringLiteral("false"), QStringLiteral("--tint"),
                      QStringLiteral("0x2a2a2a"), QStringLiteral("--SetDockType"), QStringLiteral("true")},
                     environment()))
        return false;
    // trayer is ready once the system tray selection of screen 0 has an owner.
    return waitForSelectionOwner("_NET_SYSTEM_TRAY_S0");
}

// Prefers a viewable trayer window that is its own top level. Otherwise it returns the top level
// of the first viewable one, such as the frame a window manager put it in, and 0 when none shows.
quint32 DesktopSession::trayWindow() const {
    for (const XWindowInfo &info : windowsOf(tray_.pid()))
        if (info.viewable && info.id == info.topLevel)
            return info.id;
    for (const XWindowInfo &info : windowsOf(tray_.pid()))
        if (info.viewable)
            return info.topLevel;
    return 0;
}

// The UTF-8 EWMH title comes first, then the older WM_NAME read as Latin-1; openOtherWindow sets
// only the latter. Empty when neither has bytes.
QString DesktopSession::windowTitle(quint32 window) const {
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024),
        nullptr));
    if (reply && xcb_get_property_value_length(reply.get()) > 0)
        return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply.get())),
                                 xcb_get_property_value_length(reply.get()));
    reply.reset(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 1024),
        nullptr));
    if (reply && xcb_get_property_value_length(reply.get()) > 0)
        return QString::fromLatin1(static_cast<const char *>(xcb_get_property_value(reply.get())),
                                   xcb_get_property_value_length(reply.get()));
    return {};
}

// Returns nothing if any of the three requests fails, for instance when the window is already
// gone. The position comes from translating (0,0) to the root, so it is on the screen even inside
// a frame.
std::optional<XWindowInfo> DesktopSession::window(quint32 id) const {
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, id), nullptr));
    ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, id), nullptr));
    ReplyPtr<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, id, root_, 0, 0), nullptr));
    if (!attributes || !geometry || !origin)
        return std::nullopt;
    XWindowInfo info;
    info.id = id;
    info.geometry = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    info.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    info.overrideRedirect = attributes->override_redirect;
    info.title = windowTitle(id);
    const std::vector<quint32> pid = propertyValues(connection_, id, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    // 0 when the window does not carry _NET_WM_PID.
    info.pid = pid.empty() ? 0 : pid.front();
    // Walks up the parents, at most 64 steps, to the ancestor just below the root. A window that
    // is itself a child of the root is its own top level.
    quint32 current = id;
    for (int depth = 0; depth < 64; ++depth) {
        ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, current), nullptr));
        if (!tree || tree->parent == XCB_NONE || tree->parent == root_)
            break;
        current = tree->parent;
    }
    info.topLevel = current;
    return info;
}

// Depth first over the whole tree below the root; every window is matched by _NET_WM_PID, frames
// and inner windows alike. The root itself is never tested, and windows that vanish before
// window() reads them are skipped.
QList<XWindowInfo> DesktopSession::windowsOf(qint64 pid) const {
    QList<XWindowInfo> found;
    std::vector<quint32> pending{root_};
    const quint32 pidAtom = atom("_NET_WM_PID");
    while (!pending.empty()) {
        const quint32 current = pending.back();
        pending.pop_back();
        ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, current), nullptr));
        if (!tree)
            continue;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        // Children are pushed last to first, so the first child the server lists (the lowest in
        // stacking order) is popped and searched first.
        for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
            pending.push_back(children[i]);
            const std::vector<quint32> owner =
                propertyValues(connection_, children[i], pidAtom, XCB_ATOM_CARDINAL);
            if (!owner.empty() && owner.front() == pid)
                if (const auto info = window(children[i]))
                    found.append(*info);
        }
    }
    return found;
}

// Override-redirect windows such as menus and tooltips never match, and the title must match
// exactly. Returns nothing when the time-out passes first.
std::optional<XWindowInfo> DesktopSession::waitForWindow(qint64 pid, const QString &title,
                                                         std::chrono::milliseconds timeout) const {
    std::optional<XWindowInfo> result;
    waitUntil(
        [&] {
            for (const XWindowInfo &info : windowsOf(pid))
                if (info.viewable && info.title == title && !info.overrideRedirect) {
                    result = info;
                    return true;
                }
            return false;
        },
        timeout);
    return result;
}

bool DesktopSession::isViewable(quint32 id) const {
    const auto info = window(id);
    return info && info->viewable;
}

quint32 DesktopSession::inputFocus() const {
    ReplyPtr<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    // 0 when no reply comes; otherwise the focus as X reports it, which may also be None or
    // PointerRoot.
    return reply ? reply->focus : 0;
}

std::optional<quint32> DesktopSession::currentDesktop() const {
    const auto values = propertyValues(connection_, root_, atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    return values.empty() ? std::nullopt : std::optional<quint32>(values.front());
}

std::optional<quint32> DesktopSession::windowDesktop(quint32 id) const {
    const auto values = propertyValues(connection_, id, atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL);
    return values.empty() ? std::nullopt : std::optional<quint32>(values.front());
}

QStringList DesktopSession::windowStates(quint32 id) const {
    QStringList names;
    for (const quint32 state : propertyValues(connection_, id, atom("_NET_WM_STATE"), XCB_ATOM_ATOM)) {
        ReplyPtr<xcb_get_atom_name_reply_t> name(
            xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, state), nullptr));
        if (name)
            names.append(QString::fromLatin1(xcb_get_atom_name_name(name.get()),
                                             xcb_get_atom_name_name_length(name.get())));
    }
    return names;
}

void DesktopSession::pauseWindowManager(bool paused) {
    // Does nothing when the state already matches or openbox is not running. The flag records what
    // was sent, so the destructor continues a stopped openbox only once.
    if (paused == windowManagerPaused_ || !windowManager_.isRunning())
        return;
    windowManagerPaused_ = paused;
    ::kill(static_cast<pid_t>(windowManager_.pid()), paused ? SIGSTOP : SIGCONT);
}

bool DesktopSession::waitForSelectionOwner(const char *selectionName) const {
    const quint32 selection = atom(selectionName);
    return waitUntil([&] {
        ReplyPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, selection), nullptr));
        // An owner other than None means the helper that claims this selection has finished
        // starting.
        return owner && owner->owner != XCB_NONE;
    });
}

bool DesktopSession::startCompositor() {
    // Drawn by the X server's own rendering (no GL under Xvfb), with no configuration file of the
    // machine's or the user's.
    if (!compositor_.start(QStringLiteral("picom"),
                           {QStringLiteral("--config"), QStringLiteral("/dev/null"),
                            QStringLiteral("--backend"), QStringLiteral("xrender"),
                            QStringLiteral("--shadow"), QStringLiteral("--shadow-radius"),
                            QStringLiteral("12"), QStringLiteral("--shadow-offset-x"), QStringLiteral("-12"),
                            QStringLiteral("--shadow-offset-y"), QStringLiteral("-12"),
                            QStringLiteral("--shadow-opacity"), QStringLiteral("0.75")},
                           environment()))
        return false;
    // picom is ready once it owns the compositing manager selection of screen 0.
    return waitForSelectionOwner("_NET_WM_CM_S0");
}

quint32 DesktopSession::openOtherWindow(const QRect &geometry, const QString &title) {
    // Creates a window that belongs to no program under test, with a background pixel and exposure
    // events, directly under the root.
    const quint32 window = xcb_generate_id(connection_);
    const quint32 values[] = {0xd8d8d8, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, static_cast<int16_t>(geometry.x()),
                      static_cast<int16_t>(geometry.y()), static_cast<uint16_t>(geometry.width()),
                      static_cast<uint16_t>(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    // Placed where asked: a user-given position and size.
    quint32 hints[18] = {};
    hints[0] = 1 | 2; // USPosition, USSize
    hints[1] = static_cast<quint32>(geometry.x());
    hints[2] = static_cast<quint32>(geometry.y());
    hints[3] = static_cast<quint32>(geometry.width());
    hints[4] = static_cast<quint32>(geometry.height());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    const QByteArray name = title.toUtf8();
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<quint32>(name.size()), name.constData());
    xcb_map_window(connection_, window);
    xcb_flush(connection_);
    return window;
}

void DesktopSession::closeOtherWindow(quint32 window) {
    xcb_destroy_window(connection_, window);
    xcb_flush(connection_);
}

// One entry per helper that was started, e.g. "Xvfb runs; openbox ended (1): message". A process
// whose program is empty was never started and is left out.
QString DesktopSession::describe() {
    QStringList parts;
    const std::pair<const char *, ChildProcess *> processes[] = {
        {"Xvfb", &server_}, {"openbox", &windowManager_}, {"trayer", &tray_}, {"picom", &compositor_}};
    for (const auto &[name, process] : processes) {
        if (process->process().program().isEmpty())
            continue;
        const QString said = QString::fromLocal8Bit(process->standardError()).trimmed();
        parts.append(QStringLiteral("%1 %2%3").arg(
            QLatin1String(name),
            process->isRunning() ? QStringLiteral("runs")
                                 : QStringLiteral("ended (%1)").arg(process->exitCode()),
            said.isEmpty() ? QString() : QStringLiteral(": ") + said));
    }
    return parts.join(QStringLiteral("; "));
}

// Reads the root's pixels as a ZPixmap. Only depth 24 is accepted.
QImage DesktopSession::screenshot() const {
    const QSize size = options_.screen;
    ReplyPtr<xcb_get_image_reply_t> image(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0,
                      static_cast<uint16_t>(size.width()), static_cast<uint16_t>(size.height()), ~0u),
        nullptr));
    if (!image || image->depth != 24)
        return {};
    const int length = xcb_get_image_data_length(image.get());
    // The stride is derived from the data length, e.g. 1024 pixels of 4 bytes give 4096 per row.
    const int stride = length / size.height();
    // copy() is needed because the QImage would otherwise point into the reply that is freed when
    // this returns.
    return QImage(xcb_get_image_data(image.get()), size.width(), size.height(), stride, QImage::Format_RGB32)
        .copy();
}

QString DesktopSession::saveScreenshot(const QImage &image, const QString &name) {
    // Screenshots go to screenshots/<name>.png under the test binary folder, which is created if
    // needed.
    const QString folder = QStringLiteral(ORVEX_TEST_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    image.save(path);
    return path;
}

} // namespace orvex::test
