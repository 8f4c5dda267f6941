/*
 * Runs a private AT-SPI accessibility bus for tests, then reads and drives the accessible objects
 * that applications publish on it. The constructor walks a fixed chain: the private session bus's
 * address, at-spi-bus-launcher started against that bus, the launcher's org.a11y.Bus name, its
 * GetAddress reply, a named connection to that address, and a registry that answers GetChildren.
 * The first step that fails stores its reason and leaves the bus not ready. Every query goes
 * through call, which finds that connection by accessibilityConnectionName_ and blocks for at most
 * five seconds; node, tree and the wait helpers build on it and poll until a look succeeds or time
 * runs out. Events are recorded only after recordEvents subscribes the EventSink and registers the
 * event names with the registry; events, waitForEvent and clearEvents then read or empty the
 * sink's list.
 */
#include "AccessibilityBus.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>

#include <array>

namespace orvex::test {

namespace {

// The longest any blocking D-Bus call here waits for its reply; a call that runs out of time gets
// no ReplyMessage, so call reports it as nullopt, the same as an error.
constexpr int callTimeoutMs = 5000;
// With rootPath, this names the desktop root whose children are the registered applications: the
// constructor's readiness probe, waitForApplication and recordEvents's registry calls all go to
// this service.
const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString actionInterface = QStringLiteral("org.a11y.atspi.Action");
const QString valueInterface = QStringLiteral("org.a11y.atspi.Value");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
// EventSink cuts this prefix off a signal's interface to get the event family, so
// "org.a11y.atspi.Event.Object" gives "object". recordEvents appends "Object", "Focus" and
// "Window" to it to build its match rules.
const QString eventInterfacePrefix = QStringLiteral("org.a11y.atspi.Event.");

// AtspiStateType, in its order.
constexpr std::array<const char *, 44> stateNames = {"invalid",         "active",
                                                     "armed",           "busy",
                                                     "checked",         "collapsed",
                                                     "defunct",         "editable",
                                                     "enabled",         "expandable",
                                                     "expanded",        "focusable",
                                                     "focused",         "has-tooltip",
                                                     "horizontal",      "iconified",
                                                     "modal",           "multi-line",
                                                     "multiselectable", "opaque",
                                                     "pressed",         "resizable",
                                                     "selectable",      "selected",
                                                     "sensitive",       "showing",
                                                     "single-line",     "stale",
                                                     "transient",       "vertical",
                                                     "visible",         "manages-descendants",
                                                     "indeterminate",   "required",
                                                     "truncated",       "animated",
                                                     "invalid-entry",   "supports-autocompletion",
                                                     "selectable-text", "is-default",
                                                     "visited",         "checkable",
                                                     "has-popup",       "read-only"};

// AtspiRole, in its order: toolkits name some roles their own way in GetRoleName ("spin box").
constexpr std::array<const char *, 130> roleNames = {"invalid",
                                                     "accelerator label",
                                                     "alert",
                                                     "animation",
                                                     "arrow",
                                                     "calendar",
                                                     "canvas",
                                                     "check box",
                                                     "check menu item",
                                                     "color chooser",
                                                     "column header",
                                                     "combo box",
                                                     "date editor",
                                                     "desktop icon",
                                                     "desktop frame",
                                                     "dial",
                                                     "dialog",
                                                     "directory pane",
                                                     "drawing area",
                                                     "file chooser",
                                                     "filler",
                                                     "focus traversable",
                                                     "font chooser",
                                                     "frame",
                                                     "glass pane",
                                                     "html container",
                                                     "icon",
                                                     "image",
                                                     "internal frame",
                                                     "label",
                                                     "layered pane",
                                                     "list",
                                                     "list item",
                                                     "menu",
                                                     "menu bar",
                                                     "menu item",
                                                     "option pane",
                                                     "page tab",
                                                     "page tab list",
                                                     "panel",
                                                     "password text",
                                                     "popup menu",
                                                     "progress bar",
                                                     "push button",
                                                     "radio button",
                                                     "radio menu item",
                                                     "root pane",
                                                     "row header",
                                                     "scroll bar",
                                                     "scroll pane",
                                                     "separator",
                                                     "slider",
                                                     "spin button",
                                                     "split pane",
                                                     "status bar",
                                                     "table",
                                                     "table cell",
                                                     "table column header",
                                                     "table row header",
                                                     "tearoff menu item",
                                                     "terminal",
                                                     "text",
                                                     "toggle button",
                                                     "tool bar",
                                                     "tool tip",
                                                     "tree",
                                                     "tree table",
                                                     "unknown",
                                                     "viewport",
                                                     "window",
                                                     "extended",
                                                     "header",
                                                     "footer",
                                                     "paragraph",
                                                     "ruler",
                                                     "application",
                                                     "autocomplete",
                                                     "edit bar",
                                                     "embedded",
                                                     "entry",
                                                     "chart",
                                                     "caption",
                                                     "document frame",
                                                     "heading",
                                                     "page",
                                                     "section",
                                                     "redundant object",
                                                     "form",
                                                     "link",
                                                     "input method window",
                                                     "table row",
                                                     "tree item",
                                                     "document spreadsheet",
                                                     "document presentation",
                                                     "document text",
                                                     "document web",
                                                     "document email",
                                                     "comment",
                                                     "list box",
                                                     "grouping",
                                                     "image map",
                                                     "notification",
                                                     "info bar",
                                                     "level bar",
                                                     "title bar",
                                                     "block quote",
                                                     "audio",
                                                     "video",
                                                     "definition",
                                                     "article",
                                                     "landmark",
                                                     "log",
                                                     "marquee",
                                                     "math",
                                                     "rating",
                                                     "timer",
                                                     "static",
                                                     "math fraction",
                                                     "math root",
                                                     "subscript",
                                                     "superscript",
                                                     "description list",
                                                     "description term",
                                                     "description value",
                                                     "footnote",
                                                     "content deletion",
                                                     "content insertion",
                                                     "mark",
                                                     "suggestion",
                                                     "push button menu"};

// Looks again until `look` finds something or the time-out passes.
template <typename T>
std::optional<T> lookUntilFound(const std::function<std::optional<T>()> &look,
                                std::chrono::milliseconds timeout) {
    // found is assigned inside the predicate on every look, so it holds the latest look's result,
    // and the predicate is true exactly when that look found something.
    std::optional<T> found;
    waitUntil([&] { return (found = look()).has_value(); }, timeout);
    return found;
}

// A D-Bus value as it came, with QDBusVariant wrappers taken off.
QVariant unwrap(const QVariant &value) {
    // Only a value whose type is QDBusVariant itself is opened, and only one level of it: a
    // variant nested inside that variant comes back still wrapped.
    if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

// Reads the array of unsigned words that GetState answers with, in whichever form the reply
// carries it.
QList<uint> unsignedList(const QVariant &value) {
    QList<uint> numbers;
    // An array the reply did not turn into a Qt type arrives as a QDBusArgument and is read
    // element by element; any other value is read as a list of variants, each converted with
    // toUInt, which gives 0 for an item that does not convert.
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            uint number = 0;
            argument >> number;
            numbers.append(number);
        }
        argument.endArray();
    } else {
        for (const QVariant &item : value.toList())
            numbers.append(item.toUInt());
    }
    return numbers;
}

// One (so) structure: an object's connection and path.
AccessibleRef reference(const QDBusArgument &argument) {
    QString service;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> service >> path;
    argument.endStructure();
    return {service, path.path()};
}

// Reads an a(so) array of references; a value that is not a QDBusArgument gives an empty list, so
// an unexpected reply type looks the same as an object without children.
QList<AccessibleRef> references(const QVariant &value) {
    QList<AccessibleRef> refs;
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return refs;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd())
        refs.append(reference(argument));
    argument.endArray();
    return refs;
}

// "StateChanged" → "state-changed".
QString dashed(const QString &member) {
    QString out;
    for (qsizetype i = 0; i < member.size(); ++i) {
        const QChar c = member.at(i);
        if (c.isUpper() && i > 0)
            out += QLatin1Char('-');
        out += c.toLower();
    }
    return out;
}

// Gives " label=number", for example " value=3.5", or an empty string when the number is absent,
// so summary simply leaves out values the object does not have.
QString optionalNumber(const char *label, const std::optional<double> &number) {
    return number ? QStringLiteral(" %1=%2").arg(QLatin1String(label)).arg(*number) : QString();
}

} // namespace

// Builds one line in a fixed order: the role, the quoted name, the description in parentheses, any
// numbers, the text, the states in brackets and the actions in braces. A push button named OK that
// is enabled and showing and has the action click gives push button "OK" [enabled,showing]
// {click}. An empty role, which node leaves when GetRole failed, shows as "(no answer)".
QString AccessibleNode::summary() const {
    QString line = role.isEmpty() ? QStringLiteral("(no answer)") : role;
    line += QStringLiteral(" \"%1\"").arg(name);
    if (!description.isEmpty())
        line += QStringLiteral(" (%1)").arg(description);
    line += optionalNumber("value", value) + optionalNumber("min", minimum) + optionalNumber("max", maximum) +
            optionalNumber("step", step);
    if (text && !text->isEmpty())
        line += QStringLiteral(" text=\"%1\"").arg(*text);
    line += QStringLiteral(" [%1]").arg(states.join(QLatin1Char(',')));
    if (!actions.isEmpty())
        line += QStringLiteral(" {%1}").arg(actions.join(QLatin1Char(',')));
    return line;
}

// Receives the event signals of the accessibility bus.
class AccessibilityBus::EventSink : public QObject {
    Q_OBJECT

public:
    // Appended by onSignal in order of arrival. It only grows until clearEvents empties it; events
    // and waitForEvent read it.
    QList<AccessibleEvent> events;

public Q_SLOTS:
    // Builds the kind as family:member:detail. Interface org.a11y.atspi.Event.Object, member
    // StateChanged and first argument "focused" give "object:state-changed:focused". A first
    // argument that is empty leaves off the last colon, and every Focus signal is "focus:"
    // whatever its member or detail.
    void onSignal(const QDBusMessage &message) {
        const QString family = message.interface().mid(eventInterfacePrefix.size()).toLower();
        const QList<QVariant> arguments = message.arguments();
        AccessibleEvent event;
        const QString detail = arguments.value(0).toString();
        if (family == QLatin1String("focus"))
            event.kind = QStringLiteral("focus:");
        else
            event.kind = family + QLatin1Char(':') + dashed(message.member()) +
                         (detail.isEmpty() ? QString() : QLatin1Char(':') + detail);
        // A missing argument gives an invalid QVariant, so detail1 and detail2 read as 0 and value
        // stays invalid when the signal carries fewer than four arguments.
        event.detail1 = arguments.value(1).toInt();
        event.detail2 = arguments.value(2).toInt();
        event.value = unwrap(arguments.value(3));
        // The source is the sender's unique bus name and the object path the signal came from, the
        // same form of reference that call and node take.
        event.source = {message.service(), message.path()};
        events.append(event);
    }
};

// The tag makes both connection names unique to this instance, so two buses in one process never
// share one of Qt's named connections.
AccessibilityBus::AccessibilityBus() : sink_(std::make_unique<EventSink>()) {
    const QString tag = QUuid::createUuid().toString(QUuid::Id128);
    sessionConnectionName_ = QStringLiteral("a11y-session-") + tag;
    accessibilityConnectionName_ = QStringLiteral("a11y-bus-") + tag;

    // An empty address means the private session bus is not there; the launcher would have no bus
    // to register on, so the construction stops here.
    sessionAddress_ = session_.address();
    if (sessionAddress_.isEmpty()) {
        fail(QStringLiteral("the private session bus did not start (dbus-daemon)"));
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The launcher must not touch a display: it would publish its bus on that display's root window.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Its settings are kept in memory; their schemas are the machine's.
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));

    // The folders are tried in order and the first one that holds the executable wins;
    // findExecutable given a list of folders searches only those, not PATH.
    QString launcher;
    for (const QString &folder : {QStringLiteral("/usr/libexec"), QStringLiteral("/usr/lib/at-spi2-core"),
                                  QStringLiteral("/usr/libexec/at-spi2")}) {
        launcher = QStandardPaths::findExecutable(QStringLiteral("at-spi-bus-launcher"), {folder});
        if (!launcher.isEmpty())
            break;
    }
    if (launcher.isEmpty()) {
        fail(QStringLiteral("at-spi-bus-launcher is not installed (at-spi2-core)"));
        return;
    }
    // The launcher is pointed at the private session bus and a runtime folder of the test's own,
    // so it registers there and not on the user's session.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionAddress_);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    if (!launcher_.start(launcher, {QStringLiteral("--launch-immediately"), QStringLiteral("--a11y=1")},
                         environment)) {
        fail(QStringLiteral("at-spi-bus-launcher did not start"));
        return;
    }

    // The session connection serves only to watch for org.a11y.Bus and to ask it for the
    // accessibility bus's address.
    QDBusConnection session = session_.connect(sessionConnectionName_);
    if (!session.isConnected()) {
        fail(QStringLiteral("no connection to the session bus: ") + session.lastError().message());
        return;
    }
    // The poll also stops when the launcher exits, so a launcher that died does not cost the whole
    // time-out. The isRunning check after it separates that case from a registration, so its
    // standard error is reported.
    if (!waitUntil(
            [&] {
                return session.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value() ||
                       !launcher_.isRunning();
            },
            accessibilityTimeout) ||
        !launcher_.isRunning()) {
        fail(QStringLiteral("at-spi-bus-launcher did not take org.a11y.Bus: ") +
             QString::fromUtf8(launcher_.standardError()));
        return;
    }
    const QDBusMessage reply = session.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, callTimeoutMs);
    // The address is read before the reply type is checked: an error reply has no first argument,
    // gives an empty string, and the single check below catches both cases.
    accessibilityAddress_ = reply.arguments().value(0).toString();
    if (reply.type() != QDBusMessage::ReplyMessage || accessibilityAddress_.isEmpty()) {
        fail(QStringLiteral("the bus launcher gave no address: ") + reply.errorMessage());
        return;
    }
    // Every later call finds this connection by accessibilityConnectionName_ rather than holding
    // it, and the destructor drops it by the same name.
    QDBusConnection bus = QDBusConnection::connectToBus(accessibilityAddress_, accessibilityConnectionName_);
    if (!bus.isConnected()) {
        fail(QStringLiteral("no connection to the accessibility bus: ") + bus.lastError().message());
        return;
    }
    // The first call starts the registry.
    if (!waitUntil(
            [&] {
                // Repeats the root's GetChildren until one call returns a reply; a registry that
                // still is not there after accessibilityTimeout ends the construction.
                return call({registryService, rootPath}, accessibleInterface, QStringLiteral("GetChildren"))
                    .has_value();
            },
            accessibilityTimeout)) {
        fail(QStringLiteral("the registry does not answer"));
        return;
    }
    // Set only when every earlier step has succeeded; recordEvents refuses to run without it.
    ready_ = true;
}

// The named connection is dropped before the launcher is stopped, so no later lookup under that
// name finds a connection to a bus that is going away.
AccessibilityBus::~AccessibilityBus() {
    QDBusConnection::disconnectFromBus(accessibilityConnectionName_);
    launcher_.stop();
}

// Keeps only the latest reason and returns false, so a method that returns bool can end with
// return fail(...).
bool AccessibilityBus::fail(const QString &why) {
    failure_ = why;
    return false;
}

// Prepares a program under test to join this bus: it gets the private session bus, where
// org.a11y.Bus is registered, Qt's Linux accessibility switched on, and QT_ACCESSIBILITY and
// NO_AT_BRIDGE removed whatever base held for them.
QProcessEnvironment AccessibilityBus::environment(QProcessEnvironment base) const {
    base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionAddress_);
    base.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    base.remove(QStringLiteral("QT_ACCESSIBILITY"));
    base.remove(QStringLiteral("NO_AT_BRIDGE"));
    return base;
}

// A reply of any other type, whether an error or a time-out, becomes nullopt, so callers cannot
// tell a missing method from a failing one. A method that returns nothing still gives a value, an
// empty list.
std::optional<QList<QVariant>> AccessibilityBus::call(const AccessibleRef &ref, const QString &interface,
                                                      const QString &method,
                                                      const QList<QVariant> &arguments) const {
    QDBusMessage message = QDBusMessage::createMethodCall(ref.service, ref.path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply =
        QDBusConnection(accessibilityConnectionName_).call(message, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply.arguments();
}

// Reads the property through org.freedesktop.DBus.Properties.Get; a failed Get gives an invalid
// QVariant, which callers then read as an empty string, 0 or false.
QVariant AccessibilityBus::property(const AccessibleRef &ref, const QString &interface,
                                    const QString &name) const {
    const auto reply = call(ref, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                            {interface, name});
    return reply ? unwrap(reply->value(0)) : QVariant();
}

// Each poll lists the registry's applications and asks the bus daemon for the process id behind
// each one's connection; the first one whose id equals pid is returned. Without a bus interface
// nothing ever matches, so the wait runs to its time-out.
std::optional<AccessibleRef> AccessibilityBus::waitForApplication(qint64 pid,
                                                                  std::chrono::milliseconds timeout) {
    QDBusConnectionInterface *bus = QDBusConnection(accessibilityConnectionName_).interface();
    return lookUntilFound<AccessibleRef>(
        [&]() -> std::optional<AccessibleRef> {
            for (const AccessibleRef &app : children({registryService, rootPath}))
                if (bus && bus->servicePid(app.service).value() == pid)
                    return app;
            return std::nullopt;
        },
        timeout);
}

// GetChildren answers for the whole list in one call; only when that call fails are the children
// asked for one index at a time.
QList<AccessibleRef> AccessibilityBus::children(const AccessibleRef &ref) const {
    if (const auto reply = call(ref, accessibleInterface, QStringLiteral("GetChildren")))
        return references(reply->value(0));
    // Toolkits without GetChildren answer one child at a time.
    QList<AccessibleRef> refs;
    // A failed ChildCount reads as 0 and gives an empty list. Children whose reply is not a
    // structure are skipped, so the list can be shorter than the count.
    const int count = property(ref, accessibleInterface, QStringLiteral("ChildCount")).toInt();
    for (int i = 0; i < count; ++i) {
        const auto reply = call(ref, accessibleInterface, QStringLiteral("GetChildAtIndex"), {i});
        if (!reply || reply->value(0).userType() != qMetaTypeId<QDBusArgument>())
            continue;
        refs.append(reference(reply->value(0).value<QDBusArgument>()));
    }
    return refs;
}

// The fields are filled by successive calls on the same object; when GetRole fails the node keeps
// only its reference and an empty role, which summary shows as "(no answer)" and tree does not
// expand.
AccessibleNode AccessibilityBus::node(const AccessibleRef &ref) const {
    AccessibleNode node;
    node.ref = ref;
    const auto role = call(ref, accessibleInterface, QStringLiteral("GetRole"));
    if (!role)
        return node;
    // A number inside the table gives the table's name, so 43 gives "push button". From 130 on,
    // the toolkit's own GetRoleName is asked, and if that fails too the role is "role-130" and so
    // on.
    const uint number = role->value(0).toUInt();
    if (number < roleNames.size()) {
        node.role = QString::fromLatin1(roleNames[number]);
    } else {
        const auto name = call(ref, accessibleInterface, QStringLiteral("GetRoleName"));
        node.role = name ? name->value(0).toString() : QStringLiteral("role-%1").arg(number);
    }
    node.name = property(ref, accessibleInterface, QStringLiteral("Name")).toString();
    node.description = property(ref, accessibleInterface, QStringLiteral("Description")).toString();
    if (const auto state = call(ref, accessibleInterface, QStringLiteral("GetState"))) {
        // The states come as 32-bit words, and bit b of word w stands for state w*32+b. Words
        // {0x1000, 0x1} set bit 12 of word 0 and bit 0 of word 1, giving "focused" and
        // "indeterminate"; indices from 44 on are named "state-44" and up.
        const QList<uint> words = unsignedList(state->value(0));
        for (qsizetype word = 0; word < words.size(); ++word)
            for (int bit = 0; bit < 32; ++bit)
                if (words[word] & (1u << bit)) {
                    const size_t index = size_t(word * 32 + bit);
                    node.states.append(index < stateNames.size() ? QString::fromLatin1(stateNames[index])
                                                                 : QStringLiteral("state-%1").arg(index));
                }
    }
    // Only the interfaces the object lists are queried below, so an object without Action, Value
    // or Text keeps no actions, no numbers and no text.
    if (const auto interfaces = call(ref, accessibleInterface, QStringLiteral("GetInterfaces")))
        node.interfaces = interfaces->value(0).toStringList();
    if (node.interfaces.contains(actionInterface)) {
        // GetActions answers an a(sss) array. Only each entry's first string, the name, is kept,
        // and its position in the list is the index that doAction later sends.
        if (const auto actions = call(ref, actionInterface, QStringLiteral("GetActions"));
            actions && actions->value(0).userType() == qMetaTypeId<QDBusArgument>()) {
            const QDBusArgument argument = actions->value(0).value<QDBusArgument>();
            argument.beginArray();
            while (!argument.atEnd()) {
                QString name, description, keys;
                argument.beginStructure();
                argument >> name >> description >> keys;
                argument.endStructure();
                node.actions.append(name);
            }
            argument.endArray();
        }
    }
    if (node.interfaces.contains(valueInterface)) {
        // A property that does not convert to a double, such as the invalid value of a failed Get,
        // stays nullopt, so summary leaves it out.
        auto number = [&](const char *name) -> std::optional<double> {
            const QVariant value = property(ref, valueInterface, QString::fromLatin1(name));
            bool ok = false;
            const double result = value.toDouble(&ok);
            return ok ? std::optional<double>(result) : std::nullopt;
        };
        node.value = number("CurrentValue");
        node.minimum = number("MinimumValue");
        node.maximum = number("MaximumValue");
        node.step = number("MinimumIncrement");
    }
    if (node.interfaces.contains(textInterface))
        if (const auto text = call(ref, textInterface, QStringLiteral("GetText"), {0, -1}))
            node.text = text->value(0).toString();
    return node;
}

// Walks depth first and lists each node before its children. seen, keyed by service and path,
// keeps an object that appears twice or is part of a cycle from being listed or walked again. With
// maxDepth 2 the root is at depth 0 and its grandchildren at depth 2 are listed but not expanded.
QList<AccessibleNode> AccessibilityBus::tree(const AccessibleRef &root, int maxDepth) const {
    QList<AccessibleNode> nodes;
    QSet<QString> seen;
    std::function<void(const AccessibleRef &, int)> visit = [&](const AccessibleRef &ref, int depth) {
        if (ref.isNull() || seen.contains(ref.service + ref.path))
            return;
        seen.insert(ref.service + ref.path);
        AccessibleNode node = this->node(ref);
        node.depth = depth;
        nodes.append(node);
        // A node whose GetRole failed is listed, but its children are not asked for, since the
        // object did not answer.
        if (depth >= maxDepth || node.role.isEmpty())
            return;
        for (const AccessibleRef &child : children(ref))
            visit(child, depth + 1);
    };
    visit(root, 0);
    return nodes;
}

// Each poll rebuilds the whole tree from root and returns the first node in that order that
// satisfies the predicate, as it was at that look.
std::optional<AccessibleNode>
AccessibilityBus::waitForNode(const AccessibleRef &root,
                              const std::function<bool(const AccessibleNode &)> &predicate,
                              std::chrono::milliseconds timeout) const {
    return lookUntilFound<AccessibleNode>(
        [&]() -> std::optional<AccessibleNode> {
            for (const AccessibleNode &node : tree(root))
                if (predicate(node))
                    return node;
            return std::nullopt;
        },
        timeout);
}

std::optional<AccessibleNode>
AccessibilityBus::waitForState(const AccessibleRef &ref,
                               const std::function<bool(const AccessibleNode &)> &predicate,
                               std::chrono::milliseconds timeout) const {
    // Each poll reads the one object afresh, so the node returned shows the state in which the
    // predicate first held.
    return lookUntilFound<AccessibleNode>(
        [&]() -> std::optional<AccessibleNode> {
            AccessibleNode current = node(ref);
            return predicate(current) ? std::optional<AccessibleNode>(current) : std::nullopt;
        },
        timeout);
}

// GetExtents answers an (iiii) structure of x, y, width and height. Any other reply gives an empty
// QRect at 0,0, which a caller can test with isEmpty.
QRect AccessibilityBus::extents(const AccessibleRef &ref) const {
    // Coordinate type 0: the screen's.
    const auto reply =
        call(ref, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"), {0u});
    if (!reply || reply->value(0).userType() != qMetaTypeId<QDBusArgument>())
        return {};
    const QDBusArgument argument = reply->value(0).value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    argument.beginStructure();
    argument >> x >> y >> width >> height;
    argument.endStructure();
    return QRect(x, y, width, height);
}

// Each node is indented by two spaces per level of its depth, so a grandchild at depth 2 starts
// with four spaces, and is followed by its summary on its own line.
QString AccessibilityBus::describe(const QList<AccessibleNode> &nodes) {
    QString text;
    for (const AccessibleNode &node : nodes)
        text += QString(node.depth * 2, QLatin1Char(' ')) + node.summary() + QLatin1Char('\n');
    return text;
}

// With false, GetAttributeRun leaves out the default attributes and returns only those set on the
// run around offset. The reply must be three values, the attribute map, the start and the end; any
// other shape gives nullopt.
std::optional<TextSpan> AccessibilityBus::attributeRun(const AccessibleRef &ref, int offset) const {
    const auto reply = call(ref, textInterface, QStringLiteral("GetAttributeRun"), {offset, false});
    if (!reply || reply->size() != 3 || reply->value(0).userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    return TextSpan{.attributes = qdbus_cast<QMap<QString, QString>>(reply->value(0)),
                    .start = reply->value(1).toInt(),
                    .end = reply->value(2).toInt()};
}

// boundaryType is passed through unchanged as AT-SPI's boundary number. The reply's three values
// become the span's text, its start and its end.
std::optional<TextSpan> AccessibilityBus::textAtOffset(const AccessibleRef &ref, int offset,
                                                       uint boundaryType) const {
    const auto reply = call(ref, textInterface, QStringLiteral("GetTextAtOffset"), {offset, boundaryType});
    if (!reply || reply->size() != 3)
        return std::nullopt;
    return TextSpan{
        .text = reply->value(0).toString(), .start = reply->value(1).toInt(), .end = reply->value(2).toInt()};
}

// The action's index comes from a fresh read of the node, so the name must be one that GetActions
// lists right now; an unknown name returns false without calling DoAction.
bool AccessibilityBus::doAction(const AccessibleRef &ref, const QString &actionName) const {
    const int index = int(node(ref).actions.indexOf(actionName));
    if (index < 0)
        return false;
    const auto reply = call(ref, actionInterface, QStringLiteral("DoAction"), {index});
    return reply && reply->value(0).toBool();
}

// The result is the toolkit's own answer; no reply also reads as false.
bool AccessibilityBus::grabFocus(const AccessibleRef &ref) const {
    const auto reply = call(ref, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GrabFocus"));
    return reply && reply->value(0).toBool();
}

// Set requires the new value wrapped in a QDBusVariant. Success means only that a reply came, not
// that the object kept the value as given.
bool AccessibilityBus::setCurrentValue(const AccessibleRef &ref, double value) const {
    return call(ref, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                {valueInterface, QStringLiteral("CurrentValue"), QVariant::fromValue(QDBusVariant(value))})
        .has_value();
}

// childIndex counts among the object's children; the toolkit's boolean answer is returned, and no
// reply reads as false.
bool AccessibilityBus::selectChild(const AccessibleRef &ref, int childIndex) const {
    const auto reply =
        call(ref, QStringLiteral("org.a11y.atspi.Selection"), QStringLiteral("SelectChild"), {childIndex});
    return reply && reply->value(0).toBool();
}

// Works in two steps: first the sink subscribes to the three event families from any sender and
// any path, then each event name is registered with the registry. The first failure records its
// reason and ends the method, leaving the earlier steps in place.
bool AccessibilityBus::recordEvents() {
    if (!ready_)
        return false;
    QDBusConnection bus(accessibilityConnectionName_);
    for (const char *family : {"Object", "Focus", "Window"})
        if (!bus.connect(QString(), QString(), eventInterfacePrefix + QLatin1String(family), QString(),
                         sink_.get(), SLOT(onSignal(QDBusMessage))))
            return fail(QStringLiteral("cannot listen to ") + QLatin1String(family) +
                        QStringLiteral(" events"));
    // Toolkits send only what someone listens for; the registry tells them.
    for (const char *event :
         {"object:", "focus:", "window:", "object:state-changed", "object:property-change",
          "object:selection-changed", "object:active-descendant-changed", "object:text-changed",
          "object:children-changed", "object:announcement"}) {
        // Registers the event name with an empty list and an empty string as the other two
        // arguments; a call that gets no reply counts as a refusal.
        if (!call({registryService, QStringLiteral("/org/a11y/atspi/registry")},
                  QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"),
                  {QString::fromLatin1(event), QStringList(), QString()}))
            return fail(QStringLiteral("the registry refused ") + QLatin1String(event));
    }
    return true;
}

// Returns everything recorded so far in order of arrival, including events from before any earlier
// wait.
QList<AccessibleEvent> AccessibilityBus::events() const {
    return sink_->events;
}

void AccessibilityBus::clearEvents() {
    // Signals that arrived during blocking calls wait in the event queue: they are older than now.
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
    // Only after the short wait above has let the queued signals be delivered does clearing drop
    // all of them; without it, old signals would arrive after the clear.
    sink_->events.clear();
}

std::optional<AccessibleEvent>
AccessibilityBus::waitForEvent(const std::function<bool(const AccessibleEvent &)> &predicate,
                               std::chrono::milliseconds timeout) {
    // Each poll scans the whole list from its start, so an event recorded before this call also
    // matches unless clearEvents ran in between; the first match in order of arrival is returned.
    return lookUntilFound<AccessibleEvent>(
        [&]() -> std::optional<AccessibleEvent> {
            for (const AccessibleEvent &event : sink_->events)
                if (predicate(event))
                    return event;
            return std::nullopt;
        },
        timeout);
}

} // namespace orvex::test

#include "AccessibilityBus.moc"
